import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { allBlocks, readFragment, writeFragment } from '../../editor/schema';
import { database, doc as pageOf, p } from '../../editor/schema/test-notation';
import { COLOR_NAMES } from '../../editor/schema/colors';
import type { ConnectorElement, FrameElement } from '../element';
import { elementsInFrame } from '../geometry/hit-test';
import { PAGE_NOTE_ID } from '../names';
import { noteContentJson, noteText } from '../note-content';
import { getCanvasElement, listCanvasElements } from '../surface';
import { canvasDoc } from '../test-canvas';
import { createCanvasUndoManager } from '../undo';
import { CanvasOpError } from './errors';
import { runCanvasOps, type CanvasOpsOptions } from './run';

const BOT = 'bot-1';
const OPTIONS: CanvasOpsOptions = { userId: BOT, botId: BOT, pageId: 'P1' };
const COLOURS = COLOR_NAMES.join(', ');
/** The page note where a new page's canvas has it. */
const PAGE: [string, string, Record<string, unknown>] = ['page', 'note', { x: 0, y: 0, w: 720, h: 160, z: 'a0' }];

/** The page note, a person's shape s1 and the agent's s2 joined by c1, an empty frame, a stroke, a clip, a text. */
function board(): Y.Doc {
  return canvasDoc(
    PAGE,
    ['s1', 'shape', { x: 0, y: 400, z: 'a1', createdBy: 'person' }],
    ['s2', 'shape', { x: 400, y: 400, z: 'a2', createdBy: BOT }],
    ['c1', 'connector', { from: { id: 's1' }, to: { id: 's2' }, z: 'a3', createdBy: BOT }],
    ['f1', 'frame', { x: 0, y: 800, z: 'a0', createdBy: BOT }],
    ['pen1', 'pen', { x: 2000, y: 1000, z: 'a4' }],
    ['au1', 'audio', { x: 2000, y: 1200, z: 'a5' }],
    ['t1', 'text', { x: 2000, y: 0, z: 'a6', createdBy: BOT }],
  );
}

const el = (doc: Y.Doc, id: string) => getCanvasElement(doc, id)!;

function failure(run: () => unknown): CanvasOpError {
  try {
    run();
  } catch (error) {
    if (error instanceof CanvasOpError) return error;
    throw error;
  }
  throw new Error('the call did not fail');
}

describe('checking an ops list', () => {
  const styleWords = 'color, fill, shape, size, align, bold, strokeStyle, strokeWidth, mode, startArrow, endArrow';
  const cases: [string, unknown, string, string, number | null][] = [
    ['no list', 'add a note', 'INVALID_INPUT', 'ops must be a list with at least one op', null],
    ['an empty list', [], 'INVALID_INPUT', 'ops must be a list with at least one op', null],
    ['201 ops', Array.from({ length: 201 }, () => ({ op: 'add', type: 'note' })), 'INVALID_INPUT', 'at most 200 ops in one call, got 201', null],
    ['no op name', [{ type: 'note' }], 'INVALID_INPUT', "ops[0]: each op needs an 'op': add, connect, setText, style, move, resize, duplicate, delete or arrange", 0],
    ['an unknown op', [{ op: 'add', type: 'note' }, { op: 'paint' }], 'INVALID_INPUT', "ops[1]: unknown op 'paint'. Ops: add, connect, setText, style, move, resize, duplicate, delete, arrange", 1],
    ['an unknown field', [{ op: 'add', type: 'note', colour: 'red' }], 'INVALID_INPUT', `ops[0]: unknown field 'colour' for add. Fields: type, text, ref, place, w, h, ${styleWords}`, 0],
    ['a field of another op', [{ op: 'move', id: 's1', place: {}, w: 3 }], 'INVALID_INPUT', "ops[0]: unknown field 'w' for move. Fields: id, place", 0],
    ['a connector added', [{ op: 'add', type: 'connector' }], 'INVALID_INPUT', "ops[0]: 'type' must be note, text, shape or frame (use connect for connectors)", 0],
    ['a text that is no string', [{ op: 'add', type: 'note', text: 5 }], 'INVALID_INPUT', "ops[0]: 'text' must be a string", 0],
    ['a width out of range', [{ op: 'add', type: 'shape', w: 0 }], 'INVALID_INPUT', "ops[0]: 'w' must be a number from 1 to 8000", 0],
    ['an infinite height', [{ op: 'add', type: 'shape', h: Infinity }], 'INVALID_INPUT', "ops[0]: 'h' must be a number from 1 to 8000", 0],
    ['the page ref', [{ op: 'add', type: 'note', ref: 'page' }], 'INVALID_INPUT', "ops[0]: the ref 'page' is the page note", 0],
    ['a ref twice', [{ op: 'add', type: 'note', ref: 'a' }, { op: 'add', type: 'shape', ref: 'a' }], 'INVALID_INPUT', "ops[1]: ref 'a' is defined twice", 1],
    ['a ref before its add', [{ op: 'connect', from: 'a', to: 's1' }, { op: 'add', type: 'note', ref: 'a' }], 'INVALID_INPUT', "ops[0]: ref 'a' is used before it is defined", 0],
    ['an unknown id', [{ op: 'connect', from: 's1', to: 'nope' }], 'NOT_FOUND', "ops[0]: no element 'nope' (to)", 0],
    ['an empty id', [{ op: 'connect', from: '', to: 's1' }], 'INVALID_INPUT', "ops[0]: 'from' must be an element id or a ref", 0],
    ['a connector end', [{ op: 'connect', from: 'c1', to: 's1' }], 'INVALID_INPUT', "ops[0]: 'from' is a connector: connectors attach to other elements", 0],
    ['one element twice', [{ op: 'connect', from: 's1', to: 's1' }], 'INVALID_INPUT', "ops[0]: 'from' and 'to' are the same element", 0],
    ['a bad side', [{ op: 'connect', from: 's1', to: 's2', toSide: 'middle' }], 'INVALID_INPUT', "ops[0]: 'toSide' must be one of: top, right, bottom, left", 0],
    ['a shape word on a connector', [{ op: 'connect', from: 's1', to: 's2', fill: 'red' }], 'INVALID_INPUT', "ops[0]: unknown field 'fill' for connect. Fields: from, to, fromSide, toSide, label, ref, color, size, strokeStyle, strokeWidth, mode, startArrow, endArrow", 0],
    ['setText without text', [{ op: 'setText', id: 's1' }], 'INVALID_INPUT', "ops[0]: 'text' is required", 0],
    ['setText on the page note', [{ op: 'setText', id: 'page', text: 'x' }], 'INVALID_INPUT', 'ops[0]: the page note is the page body: change it with edit_blocks or update_page', 0],
    ['setText on a stroke', [{ op: 'setText', id: 'pen1', text: 'x' }], 'INVALID_INPUT', 'ops[0]: a pen has no text', 0],
    ['style without words', [{ op: 'style', id: 's1' }], 'INVALID_INPUT', 'ops[0]: give at least one style word (color, fill, shape, size, strokeStyle, strokeWidth)', 0],
    ['a word of another type', [{ op: 'style', id: 's1', bold: true }], 'INVALID_INPUT', "ops[0]: 'bold' is not a style word for a shape. Valid: color, fill, shape, size, strokeStyle, strokeWidth", 0],
    ['a word on a stroke', [{ op: 'style', id: 'pen1', color: 'red' }], 'INVALID_INPUT', "ops[0]: 'color' is not a style word for a pen. A pen has none", 0],
    ['an unknown colour', [{ op: 'style', id: 's1', color: 'teal' }], 'INVALID_INPUT', `ops[0]: 'color' must be one of: ${COLOURS}`, 0],
    ['an unknown fill', [{ op: 'style', id: 's1', fill: 'clear' }], 'INVALID_INPUT', `ops[0]: 'fill' must be none or one of: ${COLOURS}`, 0],
    ['a stroke width', [{ op: 'style', id: 's1', strokeWidth: 3 }], 'INVALID_INPUT', "ops[0]: 'strokeWidth' must be one of: 1, 2, 4", 0],
    ['a bold word', [{ op: 'style', id: 't1', bold: 'yes' }], 'INVALID_INPUT', "ops[0]: 'bold' must be true or false", 0],
    ['moving a connector', [{ op: 'move', id: 'c1', place: { at: { x: 0, y: 0 } } }], 'INVALID_INPUT', 'ops[0]: a connector follows the elements it joins', 0],
    ['moving nowhere', [{ op: 'move', id: 's1' }], 'INVALID_INPUT', "ops[0]: 'place' is required", 0],
    ['in a shape', [{ op: 'move', id: 's1', place: { in: 's2' } }], 'INVALID_INPUT', "ops[0]: place.in needs a frame, 's2' is a shape", 0],
    ['a frame in a frame', [{ op: 'add', type: 'frame', place: { in: 'f1' } }], 'INVALID_INPUT', "ops[0]: a frame can't be placed with 'in': frames never sit inside frames", 0],
    ['a frame in a new frame', [{ op: 'duplicate', id: 'f1', place: { newFrame: 'X' } }], 'INVALID_INPUT', "ops[0]: a frame can't be placed with 'newFrame': frames never sit inside frames", 0],
    ['a point of texts', [{ op: 'add', type: 'shape', place: { at: { x: '1', y: 0 } } }], 'INVALID_INPUT', "ops[0]: 'place.at' must be {x, y} numbers", 0],
    ['a gap with at', [{ op: 'add', type: 'shape', place: { at: { x: 1, y: 0 }, gap: 5 } }], 'INVALID_INPUT', "ops[0]: 'gap' goes with rightOf, leftOf, above, below only", 0],
    ['a gap too wide', [{ op: 'add', type: 'shape', place: { rightOf: 's1', gap: 3000 } }], 'INVALID_INPUT', "ops[0]: 'gap' must be a number from 0 to 2000", 0],
    ['two places', [{ op: 'add', type: 'shape', place: { rightOf: 's1', below: 's2' } }], 'INVALID_INPUT', "ops[0]: 'place' must be an object with exactly one of: in, rightOf, leftOf, above, below, newFrame, at", 0],
    ['an untitled new frame', [{ op: 'add', type: 'note', place: { newFrame: ' ' } }], 'INVALID_INPUT', "ops[0]: 'place.newFrame' must be a title", 0],
    ['resizing a connector', [{ op: 'resize', id: 'c1', w: 10 }], 'INVALID_INPUT', 'ops[0]: a connector has no box of its own', 0],
    ['a note height', [{ op: 'resize', id: 'page', h: 300 }], 'INVALID_INPUT', "ops[0]: a note's height follows its text: set 'w' only", 0],
    ['an audio height', [{ op: 'resize', id: 'au1', h: 300 }], 'INVALID_INPUT', "ops[0]: an audio element's height is fixed: set 'w' only (240 to 960)", 0],
    ['no size', [{ op: 'resize', id: 's1' }], 'INVALID_INPUT', "ops[0]: give 'w' or 'h'", 0],
    ['duplicating the page note', [{ op: 'duplicate', id: 'page' }], 'INVALID_INPUT', "ops[0]: the page note can't be duplicated", 0],
    ['deleting the page note', [{ op: 'delete', id: ['s2', 'page'] }], 'INVALID_INPUT', "ops[0]: the page note can't be deleted", 0],
    ['deleting twice', [{ op: 'delete', id: 's2' }, { op: 'delete', id: 's2' }], 'NOT_FOUND', "ops[1]: no element 's2' (id)", 1],
    ['arranging both', [{ op: 'arrange', ids: ['s1'], frameId: 'f1', layout: 'row' }], 'INVALID_INPUT', "ops[0]: give either 'ids' or 'frameId'", 0],
    ['arranging a shape as a frame', [{ op: 'arrange', frameId: 's1', layout: 'row' }], 'INVALID_INPUT', "ops[0]: 'frameId' must be a frame, 's1' is a shape", 0],
    ['arranging a connector', [{ op: 'arrange', ids: ['s1', 'c1'], layout: 'row' }], 'INVALID_INPUT', "ops[0]: 'c1' is a connector: it follows its ends", 0],
    ['an unknown layout', [{ op: 'arrange', ids: ['s1'], layout: 'circle' }], 'INVALID_INPUT', "ops[0]: 'layout' must be one of: grid, row, column, tree, flow", 0],
  ];

  it.each(cases)('refuses %s, changing nothing', (_name, ops, code, message, opIndex) => {
    const doc = board();
    const state = Y.encodeStateVector(doc);
    const error = failure(() => runCanvasOps(doc, ops, OPTIONS));
    expect({ code: error.code, message: error.message, opIndex: error.opIndex }).toEqual({ code, message, opIndex });
    expect(Y.encodeStateVector(doc)).toEqual(state);
  });

  it('stops at the first failing op, after earlier ops ran on the copy only', () => {
    const doc = board();
    const before = listCanvasElements(doc);
    const error = failure(() =>
      runCanvasOps(doc, [{ op: 'add', type: 'note', ref: 'n' }, { op: 'move', id: 's1', place: { rightOf: 'n' } }, { op: 'resize', id: 'n', h: 5 }], OPTIONS),
    );
    expect(error.message).toBe("ops[2]: a note's height follows its text: set 'w' only");
    expect(listCanvasElements(doc)).toEqual(before);
  });
});

describe('running ops', () => {
  it('joins elements made earlier in the call by their refs and says what it did', () => {
    const doc = board();
    const result = runCanvasOps(
      doc,
      [
        { op: 'add', type: 'note', text: 'Idea', ref: 'a', color: 'yellow' },
        { op: 'add', type: 'shape', text: 'Step', ref: 'b', place: { below: 'a' }, fill: 'none', shape: 'diamond', size: 'l' },
        { op: 'connect', from: 'a', to: 'b', toSide: 'top', label: 'then', ref: 'link', color: 'red', mode: 'elbow' },
      ],
      OPTIONS,
    );
    const { a, b, link } = result.refs;
    expect(result.created).toEqual([a, b, link]);
    expect(el(doc, a)).toMatchObject({ type: 'note', color: 'yellow', createdBy: BOT });
    expect(noteText(noteContentJson(doc, `note:${a}`))).toBe('Idea');
    expect(el(doc, b)).toMatchObject({ type: 'shape', label: 'Step', fill: 'none', shape: 'diamond', labelSize: 'l', stroke: 'default' });
    expect(el(doc, link) as ConnectorElement).toMatchObject({ from: { id: a }, to: { id: b, side: 'top' }, label: 'then', stroke: 'red', mode: 'elbow' });
    expect(result.trace).toEqual([
      { k: 'add', ids: [a] },
      { k: 'add', ids: [b] },
      { k: 'connect', ids: [link] },
    ]);
    expect(result).toMatchObject({ changed: [], deleted: [], before: [], pageNoteCreated: false, frameBlockId: null });
    expect(result.summary).toBe('Added 1 note, 1 shape, 1 connector.');
  });

  it('places on the grid: right of everything, beside an anchor past what is in the way, at a point', () => {
    const doc = canvasDoc(PAGE, ['wall', 'shape', { x: 900, y: 0, w: 100, h: 100, z: 'a1' }]);
    const { refs } = runCanvasOps(
      doc,
      [
        { op: 'add', type: 'shape', ref: 'free' },
        { op: 'add', type: 'shape', ref: 'beside', place: { rightOf: 'page' } },
        { op: 'add', type: 'shape', ref: 'gap', place: { below: 'page', gap: 5 } },
        { op: 'add', type: 'shape', ref: 'at', place: { at: { x: 13, y: -13 } } },
      ],
      OPTIONS,
    );
    // Right of the wall (1000) by 48; beside the page note the wall is in the way, so past it by 24.
    expect(el(doc, refs.free)).toMatchObject({ x: 1048, y: 0, w: 160, h: 100 });
    expect(el(doc, refs.beside)).toMatchObject({ x: 1232, y: 0 });
    expect(el(doc, refs.gap)).toMatchObject({ x: 0, y: 168 });
    expect(el(doc, refs.at)).toMatchObject({ x: 16, y: -16 });
  });

  it('puts the adds of one new frame title in one frame and grows it around them', () => {
    const doc = board();
    const result = runCanvasOps(
      doc,
      [
        { op: 'add', type: 'note', text: 'One', ref: 'n1', place: { newFrame: 'Ideas' } },
        { op: 'add', type: 'note', text: 'Two', ref: 'n2', place: { newFrame: 'Ideas' } },
      ],
      OPTIONS,
    );
    const frames = listCanvasElements(doc).filter((e): e is FrameElement => e.type === 'frame' && e.title === 'Ideas');
    expect(frames).toHaveLength(1);
    expect(elementsInFrame(frames[0], listCanvasElements(doc)).map((e) => e.id).sort()).toEqual([result.refs.n1, result.refs.n2].sort());
    expect(result.summary).toBe('Added 2 notes in 1 new frame.');
    expect(result.trace).toEqual([
      { k: 'add', ids: [result.refs.n1, frames[0].id] },
      { k: 'add', ids: [result.refs.n2, frames[0].id] },
    ]);
  });

  it('finds a free slot in a frame row by row, keeping clear of what is inside', () => {
    const doc = canvasDoc(PAGE, ['f', 'frame', { x: 0, y: 400, w: 480, h: 320, z: 'a0' }], ['x', 'shape', { x: 24, y: 424, w: 100, h: 100, z: 'a1' }]);
    const { refs } = runCanvasOps(
      doc,
      [
        { op: 'add', type: 'shape', w: 100, h: 100, ref: 'a', place: { in: 'f' } },
        { op: 'add', type: 'shape', w: 100, h: 100, ref: 'b', place: { in: 'f' } },
        { op: 'add', type: 'shape', w: 100, h: 100, ref: 'c', place: { in: 'f' } },
      ],
      OPTIONS,
    );
    // Cells are 128 wide: three columns fit in 480; the first is taken.
    expect([refs.a, refs.b, refs.c].map((id) => [el(doc, id).x, el(doc, id).y])).toEqual([
      [152, 424],
      [280, 424],
      [24, 552],
    ]);
    expect(el(doc, 'f')).toMatchObject({ x: 0, y: 400, w: 480, h: 320 });
  });

  it('keeps an element in its frame when it is moved, resized or given a longer text', () => {
    const doc = canvasDoc(PAGE, ['f', 'frame', { x: 0, y: 400, w: 480, h: 320, z: 'a0' }], ['t', 'text', { x: 24, y: 424, z: 'a1', text: 'a' }]);
    const lines = Array.from({ length: 14 }, () => 'line').join('\n');
    const result = runCanvasOps(
      doc,
      [
        { op: 'setText', id: 't', text: lines },
        { op: 'resize', id: 't', w: 900 },
        { op: 'move', id: 't', place: { at: { x: 24, y: 800 } } },
      ],
      OPTIONS,
    );
    // 14 lines of 18 px are 328 high; each step grows the frame to hold the text with its margin again.
    expect(el(doc, 't')).toMatchObject({ x: 24, y: 800, w: 900, h: 328 });
    expect(el(doc, 'f')).toMatchObject({ x: 0, y: 400, w: 952, h: 752 });
    expect(result.trace).toEqual([
      { k: 'text', ids: ['t', 'f'] },
      { k: 'resize', ids: ['t', 'f'] },
      { k: 'move', ids: ['t', 'f'] },
    ]);
    expect(result.changed.sort()).toEqual(['f', 't']);
    expect(result.before.map((s) => s.id).sort()).toEqual(['f', 't']);
  });

  it('measures texts and notes it adds or rewrites', () => {
    const doc = board();
    const { refs } = runCanvasOps(
      doc,
      [
        { op: 'add', type: 'text', text: 'Hello there', size: 'l', ref: 't' },
        { op: 'add', type: 'note', text: '', ref: 'n', w: 100 },
        { op: 'setText', id: 't1', text: 'ab\nabcdefghij' },
        { op: 'style', id: 't1', size: 'xl', bold: false },
      ],
      OPTIONS,
    );
    // 11 characters at 28 px: ceil(11 × 28 × 0.58) by ceil(28 × 1.3).
    expect(el(doc, refs.t)).toMatchObject({ w: 179, h: 37, size: 'l' });
    expect(el(doc, refs.n)).toMatchObject({ w: 240, h: 258 });
    expect(el(doc, 't1')).toMatchObject({ text: 'ab\nabcdefghij', size: 'xl', w: 256, h: 115 });
  });

  it('resizes a note to its least width and leaves its height to the text', () => {
    const doc = board();
    runCanvasOps(doc, [{ op: 'resize', id: 'page', w: 100 }], OPTIONS);
    expect(el(doc, 'page')).toMatchObject({ w: 240, h: 160 });
  });

  it('duplicates a frame with its contents and names the frame copy by the ref', () => {
    const doc = canvasDoc(PAGE, ['f', 'frame', { x: 0, y: 400, w: 480, h: 320, z: 'a0' }], ['in', 'shape', { x: 24, y: 424, z: 'a1' }]);
    const result = runCanvasOps(doc, [{ op: 'duplicate', id: 'f', ref: 'copy', place: { rightOf: 'f' } }], OPTIONS);
    const copy = el(doc, result.refs.copy);
    expect(copy).toMatchObject({ type: 'frame', x: 504, y: 400 });
    expect(elementsInFrame(copy as FrameElement, listCanvasElements(doc)).map((e) => e.type)).toEqual(['shape']);
    expect(result.created).toHaveLength(2);
    expect(result.summary).toBe('Added 1 shape, 1 frame.');
  });

  it('deletes with the connectors on it kept, freed and counted as changed', () => {
    const doc = board();
    const result = runCanvasOps(doc, [{ op: 'delete', id: 's2' }], OPTIONS);
    expect(getCanvasElement(doc, 's2')).toBeNull();
    expect((el(doc, 'c1') as ConnectorElement).to).not.toHaveProperty('id');
    expect(result).toMatchObject({ deleted: ['s2'], changed: ['c1'], summary: 'Changed 1 element; deleted 1 element.' });
  });

  it('arranges a frame in a row and fits the frame around it', () => {
    const doc = canvasDoc(
      PAGE,
      ['f', 'frame', { x: 0, y: 400, w: 800, h: 600, z: 'a0' }],
      ['b', 'shape', { x: 300, y: 500, w: 100, h: 50, z: 'a1' }],
      ['a', 'shape', { x: 400, y: 410, w: 100, h: 100, z: 'a2' }],
    );
    const result = runCanvasOps(doc, [{ op: 'arrange', frameId: 'f', layout: 'row' }], OPTIONS);
    // Reading order: a's row (410) comes before b's (500).
    expect(el(doc, 'a')).toMatchObject({ x: 24, y: 424 });
    expect(el(doc, 'b')).toMatchObject({ x: 148, y: 424 });
    expect(el(doc, 'f')).toMatchObject({ x: 0, y: 400, w: 272, h: 152 });
    expect(result.trace).toEqual([{ k: 'arrange', ids: ['a', 'b', 'f'] }]);
  });

  it('arranges a tree along its connectors, one rank per level', () => {
    const doc = canvasDoc(
      PAGE,
      ['root', 'shape', { x: 900, y: 900, z: 'a1' }],
      ['left', 'shape', { x: 2000, y: 0, z: 'a2' }],
      ['right', 'shape', { x: 1000, y: 3000, z: 'a3' }],
      ['e1', 'connector', { from: { id: 'root' }, to: { id: 'left' }, z: 'a4' }],
      ['e2', 'connector', { from: { id: 'root' }, to: { id: 'right' }, z: 'a5' }],
    );
    runCanvasOps(doc, [{ op: 'arrange', ids: ['root', 'left', 'right'], layout: 'tree' }], OPTIONS);
    const [root, left, right] = ['root', 'left', 'right'].map((id) => el(doc, id));
    expect(left.y).toBe(right.y);
    expect(left.y).toBeGreaterThanOrEqual(root.y + root.h + 64);
    expect(Math.abs(left.x - right.x)).toBeGreaterThanOrEqual(160 + 48);
  });

  it('arranges listed elements in a grid from their top-left, a frame carrying what it holds', () => {
    const doc = canvasDoc(
      PAGE,
      ['a', 'shape', { x: 1000, y: 500, w: 100, h: 60, z: 'a1' }],
      ['b', 'shape', { x: 3000, y: 900, w: 150, h: 60, z: 'a2' }],
      ['c', 'shape', { x: 2000, y: 2000, w: 100, h: 100, z: 'a3' }],
      ['f', 'frame', { x: 1200, y: 1200, w: 200, h: 200, z: 'a0' }],
      ['in', 'shape', { x: 1224, y: 1224, w: 50, h: 50, z: 'a4' }],
    );
    runCanvasOps(doc, [{ op: 'arrange', ids: ['b', 'a', 'c', 'f', 'in'], layout: 'grid' }], OPTIONS);
    // Two columns 224 apart (the widest, the frame, and a gap), rows 256 apart (the frame with its title band).
    const at = (id: string) => [el(doc, id).x, el(doc, id).y];
    expect([at('b'), at('a'), at('c'), at('f'), at('in')]).toEqual([
      [1000, 500],
      [1224, 500],
      [1000, 756],
      [1224, 788],
      [1248, 812],
    ]);
  });

  it('refuses to lay out more than 300 elements', () => {
    const shapes = Array.from({ length: 301 }, (_, i): [string, string, Record<string, unknown>] => [`s${i}`, 'shape', { x: 24 + (i % 20) * 8, y: 24 + Math.floor(i / 20) * 8, w: 4, h: 4, z: `a${i}` }]);
    const doc = canvasDoc(['f', 'frame', { x: 0, y: 0, w: 400, h: 400, z: 'a0' }], ...shapes);
    const error = failure(() => runCanvasOps(doc, [{ op: 'arrange', frameId: 'f', layout: 'flow' }], OPTIONS));
    expect(error).toMatchObject({ code: 'INVALID_INPUT', opIndex: 0, message: 'ops[0]: at most 300 nodes, got 301' });
  });

  it('shows a frame in the page after a block and names the block', () => {
    const doc = board();
    writeFragment(doc.getXmlFragment('content'), pageOf(p('first'), p('second')));
    const firstId = allBlocks(readFragment(doc.getXmlFragment('content')))[0].container.attrs.id as string;
    const result = runCanvasOps(doc, [{ op: 'add', type: 'frame', text: 'Plan', ref: 'plan' }], { ...OPTIONS, embedInPage: { frame: 'plan', after: firstId, caption: 'The plan' } });
    const blocks = allBlocks(readFragment(doc.getXmlFragment('content')));
    expect(blocks.map(({ block }) => block.type.name)).toEqual(['paragraph', 'canvasFrame', 'paragraph']);
    expect(blocks[1].block.attrs).toMatchObject({ frameId: result.refs.plan, pageId: 'P1', title: 'Plan', caption: 'The plan' });
    expect(result.frameBlockId).toBe(blocks[1].container.attrs.id);
    expect(result.summary).toBe('Added 1 frame; showed a frame in the page.');
  });

  it.each([
    [{ frame: 5 }, 'INVALID_INPUT', "embedInPage: 'frame' must be a ref or a frame id"],
    [{ frame: 'gone' }, 'NOT_FOUND', "embedInPage: no element 'gone'"],
    [{ frame: 's1' }, 'INVALID_INPUT', "embedInPage: 's1' is a shape: only frames can be shown in a page"],
    [{ frame: 'f1', after: 3 }, 'INVALID_INPUT', "embedInPage: 'after' must be a block id, 'start' or 'end'"],
    [{ frame: 'f1', after: 'B9' }, 'NOT_FOUND', "embedInPage: no block 'B9' in the page"],
  ])('refuses to show %j in the page', (embedInPage, code, message) => {
    const doc = board();
    const state = Y.encodeStateVector(doc);
    const error = failure(() => runCanvasOps(doc, [{ op: 'style', id: 's1', color: 'red' }], { ...OPTIONS, embedInPage }));
    expect({ code: error.code, message: error.message, opIndex: error.opIndex }).toEqual({ code, message, opIndex: null });
    expect(Y.encodeStateVector(doc)).toEqual(state);
  });

  it('says nothing changed when nothing did', () => {
    const doc = board();
    const result = runCanvasOps(doc, [{ op: 'move', id: 's1', place: { at: { x: 0, y: 400 } } }], OPTIONS);
    expect(result.summary).toBe('Nothing changed.');
    expect(result.changed).toEqual([]);
  });

  it('words the summary with every part', () => {
    const doc = board();
    const result = runCanvasOps(
      doc,
      [
        { op: 'add', type: 'note', ref: 'n1', place: { newFrame: 'Ideas' } },
        { op: 'add', type: 'note', ref: 'n2', place: { newFrame: 'Ideas' } },
        { op: 'connect', from: 'n1', to: 'n2' },
        { op: 'style', id: 's1', color: 'red' },
        { op: 'delete', id: 't1' },
      ],
      { ...OPTIONS, embedInPage: { frame: 'f1' } },
    );
    expect(result.summary).toBe('Added 2 notes, 1 connector in 1 new frame; changed 1 element; deleted 1 element; showed a frame in the page.');
  });
});

describe('deleting needs the person for many elements or any of theirs', () => {
  /** The page note and `mine` shapes made by the agent, `theirs` by a person. */
  function shapes(mine: number, theirs: number): Y.Doc {
    const items: [string, string, Record<string, unknown>][] = [['page', 'note', { z: 'a0' }]];
    for (let i = 0; i < mine; i++) items.push([`m${i}`, 'shape', { x: 1000 + i * 200, z: `a${i + 1}`, createdBy: BOT }]);
    for (let i = 0; i < theirs; i++) items.push([`p${i}`, 'shape', { x: 3000 + i * 200, z: `b${i + 1}`, createdBy: 'person' }]);
    return canvasDoc(...items);
  }
  const ids = (doc: Y.Doc) => listCanvasElements(doc).filter((e) => e.id !== PAGE_NOTE_ID).map((e) => e.id);

  it('deletes up to 5 of the agent’s elements without asking', () => {
    const doc = shapes(5, 0);
    const result = runCanvasOps(doc, [{ op: 'delete', id: ids(doc) }], OPTIONS);
    expect(result.deleted).toHaveLength(5);
  });

  it.each([
    ['6 of the agent’s', 6, 0, OPTIONS, 'ops[0], ops[1] would delete 6 elements (shape m0, shape m1, shape m2, shape m3, shape m4, shape m5), more than 5 elements. Ask the user, then repeat with confirm: true.'],
    ['1 of a person’s', 2, 1, OPTIONS, 'ops[0], ops[1] would delete 3 elements (shape m0, shape m1, shape p0), 1 not made by the agent. Ask the user, then repeat with confirm: true.'],
    ['any, for an agent without an id', 1, 0, { ...OPTIONS, botId: null }, 'ops[0] would delete 1 element (shape m0), 1 not made by the agent. Ask the user, then repeat with confirm: true.'],
  ])('asks before deleting %s', (_name, mine, theirs, options, message) => {
    const doc = shapes(mine, theirs);
    const all = ids(doc);
    const ops = all.length > 1 ? [{ op: 'delete', id: all.slice(0, 1) }, { op: 'delete', id: all.slice(1) }] : [{ op: 'delete', id: all }];
    const state = Y.encodeStateVector(doc);
    const error = failure(() => runCanvasOps(doc, [{ op: 'add', type: 'note', ref: 'x' }, ...ops].slice(1), options));
    expect({ code: error.code, message: error.message, opIndex: error.opIndex }).toEqual({ code: 'CONFIRM_REQUIRED', message, opIndex: 0 });
    expect(Y.encodeStateVector(doc)).toEqual(state);
    expect(runCanvasOps(doc, ops, { ...options, confirm: true }).deleted).toHaveLength(all.length);
  });

  it('deletes what the call itself made without asking and without counting it', () => {
    const doc = shapes(0, 0);
    const result = runCanvasOps(doc, [{ op: 'add', type: 'shape', ref: 's' }, { op: 'delete', id: 's' }], { ...OPTIONS, botId: null });
    expect(result).toMatchObject({ created: [], deleted: [], summary: 'Nothing changed.' });
  });

  it('asks when a delete is too big to keep an undo for', () => {
    const doc = shapes(1, 0);
    const error = failure(() => runCanvasOps(doc, [{ op: 'delete', id: 'm0' }], { ...OPTIONS, maxUndoBytes: 50 }));
    expect(error).toMatchObject({ code: 'CONFIRM_REQUIRED', opIndex: null, message: "the delete is too big to keep an undo for, so it couldn't be undone. Ask the user, then repeat with confirm: true." });
    expect(runCanvasOps(doc, [{ op: 'delete', id: 'm0' }], { ...OPTIONS, maxUndoBytes: 100_000 }).before).toMatchObject([{ id: 'm0', fields: { type: 'shape' } }]);
  });

  it('asks before replacing a note holding a structured block', () => {
    const doc = canvasDoc(['page', 'note', { z: 'a0' }], ['n', 'note', { x: 1000, z: 'a1' }]);
    writeFragment(doc.getXmlFragment('note:n'), pageOf(p('Tasks'), database('D1')));
    const error = failure(() => runCanvasOps(doc, [{ op: 'setText', id: 'n', text: 'Plain' }], OPTIONS));
    expect(error).toMatchObject({
      code: 'CONFIRM_REQUIRED',
      opIndex: 0,
      message: "ops[0]: replacing this note's text removes a structured block (database). Ask the user, then repeat with confirm: true.",
    });
    runCanvasOps(doc, [{ op: 'setText', id: 'n', text: 'Plain' }], { ...OPTIONS, confirm: true });
    expect(noteText(noteContentJson(doc, 'note:n'))).toBe('Plain');
  });
});

describe('one step for the page', () => {
  it('applies a whole list in one undo step, and a first element keeps the page note it made', () => {
    const doc = new Y.Doc();
    const { manager } = createCanvasUndoManager(doc);
    const result = runCanvasOps(
      doc,
      [
        { op: 'add', type: 'note', text: 'A', ref: 'a' },
        { op: 'add', type: 'shape', ref: 'b' },
        { op: 'connect', from: 'a', to: 'b' },
        { op: 'style', id: 'b', color: 'blue' },
      ],
      OPTIONS,
    );
    expect(result.pageNoteCreated).toBe(true);
    expect(listCanvasElements(doc)).toHaveLength(4);
    expect(manager.undoStack).toHaveLength(1);
    manager.undo();
    expect(listCanvasElements(doc).map((e) => e.id)).toEqual([PAGE_NOTE_ID]);
    expect(doc.getXmlFragment(`note:${result.refs.a}`).length).toBe(0);
  });

  it('undoes changes to existing elements back to where they were', () => {
    const doc = board();
    const before = listCanvasElements(doc);
    const { manager } = createCanvasUndoManager(doc);
    runCanvasOps(doc, [{ op: 'move', id: 's1', place: { at: { x: 5000, y: 5000 } } }, { op: 'style', id: 's2', fill: 'none' }, { op: 'delete', id: 't1' }], { ...OPTIONS, confirm: true });
    expect(manager.undoStack).toHaveLength(1);
    manager.undo();
    expect(listCanvasElements(doc)).toEqual(before);
  });
});
