import { describe, expect, it } from 'vitest';
import { canvasKeyCommand, type CanvasKeyContext, type CanvasKeyEvent } from './keys';
import { resizedBox, handleAt } from './resize';
import { snapMove } from './snap';
import { drawnBox, nextShapeKind, textPlaceAt } from './tools';

const key = (over: Partial<CanvasKeyEvent>): CanvasKeyEvent => ({ key: '', code: '', ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...over });
const ctx = (over: Partial<CanvasKeyContext> = {}): CanvasKeyContext => ({ apple: false, typing: false, typingInCanvasText: false, readOnly: false, ...over });

describe('canvas keys', () => {
  it.each<[string, Partial<CanvasKeyEvent>, Partial<CanvasKeyContext>, unknown]>([
    ['Ctrl+= zooms in', { key: '=', code: 'Equal', ctrlKey: true }, {}, { kind: 'zoom-in' }],
    ['Ctrl with numpad + zooms in', { key: '+', code: 'NumpadAdd', ctrlKey: true }, {}, { kind: 'zoom-in' }],
    ['Ctrl+- zooms out', { key: '-', code: 'Minus', ctrlKey: true }, {}, { kind: 'zoom-out' }],
    ['Ctrl+0 zooms to 100 %', { key: '0', code: 'Digit0', ctrlKey: true }, {}, { kind: 'zoom-reset' }],
    ['Ctrl+Alt+= is no zoom', { key: '=', code: 'Equal', ctrlKey: true, altKey: true }, {}, null],
    ['Meta+= is no zoom off Apple', { key: '=', code: 'Equal', metaKey: true }, {}, null],
    ['Command+= zooms on Apple', { key: '=', code: 'Equal', metaKey: true }, { apple: true }, { kind: 'zoom-in' }],
    ['zoom works while typing', { key: '=', code: 'Equal', ctrlKey: true }, { typing: true }, { kind: 'zoom-in' }],
    ['Escape while typing', { key: 'Escape', code: 'Escape' }, { typing: true }, { kind: 'escape' }],
    ['Shift+1 fits the selection', { key: '!', code: 'Digit1', shiftKey: true }, {}, { kind: 'fit-selection' }],
    ['Shift+1 while typing is left alone', { key: '!', code: 'Digit1', shiftKey: true }, { typing: true }, null],
    ['Ctrl+Z undoes', { key: 'z', code: 'KeyZ', ctrlKey: true }, {}, { kind: 'undo' }],
    ['Ctrl+Shift+Z redoes', { key: 'Z', code: 'KeyZ', ctrlKey: true, shiftKey: true }, {}, { kind: 'redo' }],
    ['Ctrl+Y redoes off Apple', { key: 'y', code: 'KeyY', ctrlKey: true }, {}, { kind: 'redo' }],
    ['Command+Y is nothing on Apple', { key: 'y', code: 'KeyY', metaKey: true }, { apple: true }, null],
    ['undo inside a canvas text field', { key: 'z', code: 'KeyZ', ctrlKey: true }, { typing: true, typingInCanvasText: true }, { kind: 'undo' }],
    ['undo in another text field is left to it', { key: 'z', code: 'KeyZ', ctrlKey: true }, { typing: true }, null],
    ['no undo on a read-only board', { key: 'z', code: 'KeyZ', ctrlKey: true }, { readOnly: true }, null],
    ['Ctrl+A selects all', { key: 'a', code: 'KeyA', ctrlKey: true }, {}, { kind: 'select-all' }],
    ['Ctrl+A while typing is left alone', { key: 'a', code: 'KeyA', ctrlKey: true }, { typing: true }, null],
    ['Tab selects the next', { key: 'Tab', code: 'Tab' }, { readOnly: true }, { kind: 'select-next' }],
    ['Shift+Tab selects the previous', { key: 'Tab', code: 'Tab', shiftKey: true }, {}, { kind: 'select-previous' }],
    ['Enter on a read-only board opens', { key: 'Enter', code: 'Enter' }, { readOnly: true }, { kind: 'open' }],
    ['Delete on a read-only board does nothing', { key: 'Delete', code: 'Delete' }, { readOnly: true }, null],
    ['Ctrl+D duplicates', { key: 'd', code: 'KeyD', ctrlKey: true }, {}, { kind: 'duplicate' }],
    ['Ctrl+] brings forward', { key: ']', code: 'BracketRight', ctrlKey: true }, {}, { kind: 'order', move: 'forward' }],
    ['Ctrl+Alt+[ sends to back', { key: '[', code: 'BracketLeft', ctrlKey: true, altKey: true }, {}, { kind: 'order', move: 'back' }],
    ['Alt+A aligns left', { key: 'å', code: 'KeyA', altKey: true }, {}, { kind: 'align', edge: 'left' }],
    ['Alt+H centres', { key: '˙', code: 'KeyH', altKey: true }, {}, { kind: 'align', edge: 'hcenter' }],
    ['Alt+S aligns the bottoms', { key: 'ß', code: 'KeyS', altKey: true }, {}, { kind: 'align', edge: 'bottom' }],
    ['Alt+Shift+V distributes vertically', { key: 'V', code: 'KeyV', altKey: true, shiftKey: true }, {}, { kind: 'distribute', axis: 'vertical' }],
    ['Backspace deletes', { key: 'Backspace', code: 'Backspace' }, {}, { kind: 'delete' }],
    ['Enter starts editing', { key: 'Enter', code: 'Enter' }, {}, { kind: 'enter' }],
    ['an arrow nudges by 1', { key: 'ArrowLeft', code: 'ArrowLeft' }, {}, { kind: 'nudge', dx: -1, dy: 0 }],
    ['Shift with an arrow nudges by 10', { key: 'ArrowDown', code: 'ArrowDown', shiftKey: true }, {}, { kind: 'nudge', dx: 0, dy: 10 }],
    ['N picks the note tool', { key: 'n', code: 'KeyN' }, {}, { kind: 'tool', tool: 'note' }],
    ['F picks the frame tool', { key: 'f', code: 'KeyF' }, {}, { kind: 'tool', tool: 'frame' }],
    ['tool keys are no command while typing', { key: 'n', code: 'KeyN' }, { typing: true }, null],
    ['tool keys change nothing on a read-only board', { key: 'n', code: 'KeyN' }, { readOnly: true }, null],
    ['keys during composition are left alone', { key: 'Escape', code: 'Escape', isComposing: true }, {}, null],
  ])('%s', (_name, event, context, command) => {
    expect(canvasKeyCommand(key(event), ctx(context))).toEqual(command);
  });
});

describe('resizing', () => {
  const image = { x: 0, y: 0, w: 400, h: 200 };
  it.each<[string, Parameters<typeof resizedBox>, { x: number; y: number; w: number; h: number }]>([
    ['an image keeps its ratio', ['image', image, 'se', 100, 0, false], { x: 0, y: 0, w: 500, h: 250 }],
    ['an image with Shift does not', ['image', image, 'se', 100, 0, true], { x: 0, y: 0, w: 500, h: 200 }],
    ['the larger relative change drives', ['image', image, 'se', 10, 100, false], { x: 0, y: 0, w: 600, h: 300 }],
    ['a video keeps the file ratio', ['video', { x: 0, y: 0, w: 400, h: 400 }, 'se', 400, 0, false, 16 / 9], { x: 0, y: 0, w: 800, h: 450 }],
    ['the opposite corner stays put', ['image', image, 'nw', -100, 0, false], { x: -100, y: -50, w: 500, h: 250 }],
    ['a shape keeps its ratio only with Shift', ['shape', image, 'se', 100, 0, true], { x: 0, y: 0, w: 500, h: 250 }],
    ['a shape is free without Shift', ['shape', image, 'se', 100, 0, false], { x: 0, y: 0, w: 500, h: 200 }],
    ['an edge handle moves its side only', ['shape', image, 'n', 50, 30, true], { x: 0, y: 30, w: 400, h: 170 }],
    ['a shape is at least 8 by 8', ['shape', image, 'se', -1000, -1000, false], { x: 0, y: 0, w: 8, h: 8 }],
    ['a note is no narrower than 240', ['note', { x: 0, y: 0, w: 360, h: 100 }, 'w', 500, 0, false], { x: 120, y: 0, w: 240, h: 100 }],
    ['a note is no wider than 1600', ['note', { x: 0, y: 0, w: 360, h: 100 }, 'e', 5000, 0, false], { x: 0, y: 0, w: 1600, h: 100 }],
    ['a text is no narrower than 24', ['text', { x: 0, y: 0, w: 100, h: 20 }, 'e', -90, 0, false], { x: 0, y: 0, w: 24, h: 20 }],
    ['an audio clip stays 240 to 960', ['audio', { x: 0, y: 0, w: 300, h: 72 }, 'e', 1000, 0, false], { x: 0, y: 0, w: 960, h: 72 }],
  ])('%s', (_name, args, box) => {
    const got = resizedBox(...args);
    expect(got.x).toBeCloseTo(box.x);
    expect(got.y).toBeCloseTo(box.y);
    expect(got.w).toBeCloseTo(box.w);
    expect(got.h).toBeCloseTo(box.h);
  });

  it('grabs a handle within 8 screen pixels, counted at the zoom', () => {
    const box = { x: 0, y: 0, w: 100, h: 100 };
    expect(handleAt(box, ['se', 'nw'], { x: 104, y: 96 }, 1)).toBe('se');
    expect(handleAt(box, ['se'], { x: 110, y: 100 }, 1)).toBeNull();
    expect(handleAt(box, ['se'], { x: 110, y: 100 }, 0.5)).toBe('se');
    expect(handleAt(box, ['w', 'e'], { x: 100, y: 100 }, 1)).toBeNull();
  });
});

describe('snapping a move', () => {
  const start = { x: 0, y: 0, w: 100, h: 50 };
  const other = { x: 300, y: 200, w: 80, h: 40 };

  it('snaps each axis to the nearest line within 6 screen pixels and draws its guides', () => {
    // The moved box's left (296.5) lies 3.5 from the other's left (300); its top does not snap.
    const move = snapMove(start, 296.5, 120.4, [other], 1, true);
    expect(move.dx).toBe(300);
    expect(move.dy).toBe(120);
    expect(move.guides).toEqual([{ axis: 'x', at: 300, from: 120, to: 240 }]);
  });

  it('counts the threshold in screen pixels', () => {
    // The nearest pair lies 10 units apart: too far at zoom 1, within 12 at zoom 0.5.
    expect(snapMove(start, 270, 0, [other], 1, true).dx).toBe(270);
    expect(snapMove(start, 270, 0, [other], 0.5, true).dx).toBe(280);
  });

  it('keeps the first candidate on a tie and snaps centres and far edges too', () => {
    const a = { x: 205, y: 500, w: 10, h: 10 };
    const b = { x: 185, y: 600, w: 10, h: 10 };
    // The right edge at 200 lies 5 from both a's left and b's right.
    expect(snapMove(start, 100, 0, [a, b], 1, true).dx).toBe(105);
    expect(snapMove(start, 100, 0, [b, a], 1, true).dx).toBe(95);
    // Centre to centre: the box's centre x 50 + dx meets 340.
    expect(snapMove(start, 288, 0, [{ x: 330, y: 900, w: 20, h: 20 }], 1, true).dx).toBe(290);
  });

  it('moves by whole units with snapping off', () => {
    expect(snapMove(start, 296.6, 3.2, [other], 1, false)).toEqual({ dx: 297, dy: 3, guides: [] });
  });
});

describe('tools', () => {
  it('cycles the shape kinds', () => {
    expect(nextShapeKind('rect')).toBe('rounded');
    expect(nextShapeKind('triangle')).toBe('rect');
  });

  it.each([
    ['a click makes the default size centred', { x: 100, y: 100 }, { x: 101, y: 101 }, 1, false, { x: 20, y: 50, w: 160, h: 100 }],
    ['a drag of 3 screen pixels at a low zoom already draws', { x: 0, y: 0 }, { x: 10, y: 0 }, 0.5, false, { x: 0, y: 0, w: 10, h: 8 }],
    ['a drag up and left draws from the pointer', { x: 100, y: 100 }, { x: 40.4, y: 60.2 }, 1, false, { x: 40, y: 60, w: 60, h: 40 }],
    ['Shift makes a square of the larger side', { x: 0, y: 0 }, { x: 50, y: -20 }, 1, true, { x: 0, y: -50, w: 50, h: 50 }],
  ])('%s', (_name, from, to, zoom, square, box) => {
    expect(drawnBox(from, to, zoom, square, { w: 160, h: 100 })).toEqual(box);
  });

  it('puts a text 12 units above the click', () => {
    expect(textPlaceAt({ x: 10.4, y: 50 })).toEqual({ x: 10, y: 38 });
  });
});
