// @vitest-environment happy-dom
import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { addCanvasElements } from '../canvas/edits';
import { PAGE_NOTE_ID } from '../canvas/names';
import { listCanvasElements } from '../canvas/surface';
import { reactRootPerTest } from '../testing/react-root';

vi.mock('../ui/notice', () => ({ showNotice: vi.fn() }));
import { showNotice } from '../ui/notice';
import { CanvasBoard } from './canvas-board';
import { PAGE_NOT_DELETABLE } from './selection';

const root = reactRootPerTest();

/** A page note and three rectangles in a row. */
function board(readOnly = false) {
  const doc = new Y.Doc();
  addCanvasElements(
    doc,
    [0, 1, 2].map((i) => ({ type: 'shape', id: `s${i}`, x: 800 + i * 200, y: 40 * i, w: 100, h: 50 })),
    'u1',
  );
  root.render(<CanvasBoard doc={doc} pageKey="w:p" cameraKey={null} pageTitle="Trip" userId="u1" readOnly={readOnly} />);
  return doc;
}

const surface = () => root.container.querySelector<HTMLElement>('[role="application"]')!;
const ids = (doc: Y.Doc) => listCanvasElements(doc).map((e) => e.id).sort();
const selected = () => [...root.container.querySelectorAll('[data-selected]')].map((node) => node.getAttribute('data-element-id')).sort();
const positions = (doc: Y.Doc) => listCanvasElements(doc).map((e) => [e.id, e.x, e.y]);

function press(key: string, code: string, mods: Partial<Pick<KeyboardEvent, 'ctrlKey' | 'altKey' | 'shiftKey'>> = {}) {
  act(() => {
    surface().dispatchEvent(new KeyboardEvent('keydown', { key, code, bubbles: true, cancelable: true, ...mods }));
  });
}

beforeEach(() => vi.mocked(showNotice).mockClear());

describe('the canvas board from the keyboard', () => {
  it('deletes the selection but keeps the page note, saying so, and one undo brings the rest back', () => {
    const doc = board();
    press('a', 'KeyA', { ctrlKey: true });
    expect(selected()).toEqual(['page', 's0', 's1', 's2']);
    expect(root.container.querySelector('[role="status"]')!.textContent).toBe('4 elements selected');
    press('Delete', 'Delete');
    expect(ids(doc)).toEqual([PAGE_NOTE_ID]);
    expect(vi.mocked(showNotice)).toHaveBeenCalledWith(PAGE_NOT_DELETABLE);
    expect(selected()).toEqual(['page']);
    press('Delete', 'Delete');
    expect(ids(doc)).toEqual([PAGE_NOTE_ID]);
    press('z', 'KeyZ', { ctrlKey: true });
    expect(ids(doc)).toEqual(['page', 's0', 's1', 's2']);
  });

  it('tabs to the first element in reading order and aligns only two or more', () => {
    const doc = board();
    press('Tab', 'Tab');
    expect(selected()).toEqual(['page']);
    expect(root.container.querySelector('[role="status"]')!.textContent).toBe('Selected: Note: Trip');
    press('Tab', 'Tab');
    expect(selected()).toEqual(['s0']);
    const before = positions(doc);
    press('a', 'KeyA', { altKey: true });
    expect(positions(doc)).toEqual(before);
    press('a', 'KeyA', { ctrlKey: true });
    press('Escape', 'Escape');
    expect(selected()).toEqual([]);
  });

  it('nudges, duplicates without the page note and picks tools by their keys', () => {
    const doc = board();
    press('Tab', 'Tab');
    press('Tab', 'Tab');
    press('ArrowRight', 'ArrowRight', { shiftKey: true });
    expect(listCanvasElements(doc).find((e) => e.id === 's0')).toMatchObject({ x: 810, y: 0 });
    press('a', 'KeyA', { ctrlKey: true });
    press('d', 'KeyD', { ctrlKey: true });
    expect(listCanvasElements(doc).filter((e) => e.type === 'note')).toHaveLength(1);
    expect(listCanvasElements(doc).filter((e) => e.type === 'shape')).toHaveLength(6);
    expect(selected()).toHaveLength(3);
    press('n', 'KeyN');
    expect(root.container.querySelector('[aria-label="Note"][aria-pressed="true"]')).not.toBeNull();
  });

  it('offers only the viewing tools and changes nothing when read-only', () => {
    const doc = board(true);
    const tools = [...root.container.querySelectorAll('[role="toolbar"][aria-label="Canvas tools"] button')].map((b) => b.getAttribute('aria-label'));
    expect(tools).toEqual(['Select', 'Hand']);
    press('a', 'KeyA', { ctrlKey: true });
    press('Delete', 'Delete');
    press('d', 'KeyD', { ctrlKey: true });
    expect(ids(doc)).toEqual(['page', 's0', 's1', 's2']);
  });
});
