import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { container, block, pageDoc, pageSchema, readFragment, writeFragment, allBlocks } from '../editor/schema';
import { clipboardText, copyCanvas, parseCanvasClipboard, pasteCanvas, type CanvasClipboard } from './clipboard';
import type { CanvasElement, ConnectorElement } from './element';
import { notesShownInPage } from './page-mode-notes';
import { rerouteConnectors } from './reroute';
import { getCanvasElement, listCanvasElements } from './surface';
import { canvasDoc } from './test-canvas';

const para = (text: string) => container(block('paragraph', {}, text ? [pageSchema.text(text)] : []));

function writeNote(doc: Y.Doc, field: string, ...texts: string[]): void {
  writeFragment(doc.getXmlFragment(field), pageDoc(texts.map(para)));
}

const blockIds = (doc: Y.Doc, field: string) => allBlocks(readFragment(doc.getXmlFragment(field))).map((b) => b.container.attrs.id);

/** Two shapes side by side, joined by an elbow connector with a route, inside a frame, and a note beside. */
function board(): Y.Doc {
  const doc = canvasDoc(
    ['frame', 'frame', { x: 0, y: 0, w: 500, h: 300, z: 'a0' }],
    ['left', 'shape', { x: 20, y: 20, w: 100, h: 100, label: 'Left', z: 'a1' }],
    ['right', 'shape', { x: 300, y: 20, w: 100, h: 100, label: ' Right ', z: 'a2' }],
    [
      'link',
      'connector',
      { from: { id: 'left' }, to: { id: 'right' }, mode: 'elbow', route: { lanes: [{ d: 'v', at: 200 }] }, label: 'goes to', z: 'a3' },
    ],
    ['note', 'note', { x: 600, y: 0, showInPage: true, pageOrder: 'a0', z: 'a4' }],
  );
  writeNote(doc, 'note:note', 'First line', 'Second line');
  rerouteConnectors(doc, ['link']);
  return doc;
}

describe('copying', () => {
  it('takes a frame with what lies inside it, in draw order', () => {
    const value = copyCanvas(board(), ['frame']);
    expect(value.elements.map((e) => e.id)).toEqual(['frame', 'left', 'right', 'link']);
  });

  it('frees a connector end whose element is not copied, at its drawn point, and drops the route', () => {
    const value = copyCanvas(board(), ['left', 'link']);
    const link = value.elements.find((e) => e.id === 'link') as ConnectorElement;
    expect(link.from).toEqual({ id: 'left' });
    // The right shape's left side, at its middle.
    expect(link.to).toEqual({ x: 300, y: 70 });
    expect(link).not.toHaveProperty('route');
  });

  it('keeps the route when both ends are copied', () => {
    const link = copyCanvas(board(), ['frame']).elements.find((e) => e.id === 'link') as ConnectorElement;
    expect(link.route).toEqual({ lanes: [{ d: 'v', at: 200 }] });
  });

  it('carries note contents and writes a plain-text form', () => {
    const value = copyCanvas(board(), ['frame', 'note']);
    expect(Object.keys(value.notes)).toEqual(['note']);
    expect(clipboardText(value)).toBe('Frame\n\nLeft\n\nRight\n\ngoes to\n\nFirst line\nSecond line');
  });
});

describe('reading clipboard text', () => {
  it('round-trips a copy through its JSON', () => {
    const value = copyCanvas(board(), ['frame', 'note']);
    expect(parseCanvasClipboard(JSON.stringify(value))).toEqual(value);
  });

  it.each([
    ['text that is not JSON', 'not json'],
    ['another version', JSON.stringify({ version: 2, elements: [] })],
    ['no elements list', JSON.stringify({ version: 1, elements: {} })],
    ['a JSON list', '[]'],
  ])('pastes nothing for %s', (_name, text) => {
    expect(parseCanvasClipboard(text)).toBeNull();
  });

  it('drops invalid elements and note entries that are not objects', () => {
    const value = copyCanvas(board(), ['left', 'note']);
    const raw = JSON.parse(JSON.stringify(value));
    raw.elements.push({ id: 'bad', type: 'shape', w: -1 }, 'nonsense', { ...raw.elements[0] });
    raw.notes.left = 'text';
    raw.notes.other = [1, 2];
    const parsed = parseCanvasClipboard(JSON.stringify(raw))!;
    expect(parsed.elements.map((e) => e.id)).toEqual(['left', 'note']);
    expect(Object.keys(parsed.notes)).toEqual(['note']);
  });
});

describe('hostile clipboard text', () => {
  it('keeps element ids such as "__proto__" and "constructor" as plain keys', () => {
    const note = (id: string) => ({ id, type: 'note', x: 0, y: 0, w: 360, h: 120, z: 'a1', color: 'default', field: `note:${id}` });
    const content = JSON.parse(JSON.stringify(pageDoc([para('mine')]).toJSON()));
    const text = `{"version":1,"elements":[${JSON.stringify(note('__proto__'))},${JSON.stringify(note('constructor'))}],"notes":{"__proto__":${JSON.stringify(content)}}}`;
    const parsed = parseCanvasClipboard(text)!;
    expect(parsed.elements.map((e) => e.id)).toEqual(['__proto__', 'constructor']);
    expect(Object.keys(parsed.notes)).toEqual(['__proto__']);
    expect(clipboardText(parsed)).toBe('mine');
    const target = new Y.Doc();
    const [withContent, without] = pasteCanvas(target, parsed, { x: 0, y: 0 }, 'u');
    expect(blockIds(target, `note:${withContent}`)).toHaveLength(1);
    expect(target.getXmlFragment(`note:${without}`).length).toBe(0);
  });
});

describe('pasting', () => {
  function pasteInto(value: CanvasClipboard, point = { x: 1000, y: 1000 }) {
    const target = new Y.Doc();
    const ids = pasteCanvas(target, JSON.parse(JSON.stringify(value)), point, 'u2');
    const byIndex = (i: number) => getCanvasElement(target, ids[i])!;
    return { target, ids, byIndex };
  }

  it('moves the copied bounds to the point, with new ids, keys and a page note', () => {
    const value = copyCanvas(board(), ['left', 'right']);
    const { target, ids, byIndex } = pasteInto(value);
    expect(ids).toHaveLength(2);
    expect(ids).not.toContain('left');
    expect(byIndex(0)).toMatchObject({ x: 1000, y: 1000, label: 'Left', createdBy: 'u2' });
    expect(byIndex(1)).toMatchObject({ x: 1280, y: 1000 });
    expect(byIndex(1).z > byIndex(0).z).toBe(true);
    expect(listCanvasElements(target).map((e) => e.id)).toContain('page');
  });

  it('gives a connector copied without its target a free end at the old point, moved with the paste', () => {
    const { byIndex } = pasteInto(copyCanvas(board(), ['left', 'link']));
    const link = byIndex(1) as ConnectorElement;
    expect(link.from).toEqual({ id: expect.not.stringMatching(/^left$/) });
    // The bounds ran from the left shape (20, 20) to the free end (300, 70).
    expect(link.to).toEqual({ x: 1280, y: 1050 });
    expect(link.route).toBeUndefined();
  });

  it('keeps a route shifted with the paste when both ends come along, and fits the box to the path', () => {
    const { ids, byIndex } = pasteInto(copyCanvas(board(), ['frame']), { x: 100, y: 50 });
    const link = byIndex(3) as ConnectorElement;
    expect(link.from).toEqual({ id: ids[1] });
    expect(link.to).toEqual({ id: ids[2] });
    expect(link.route).toEqual({ lanes: [{ d: 'v', at: 300 }] });
    expect(link.w).toBeGreaterThan(0);
  });

  it('gives notes their own fragment with fresh block ids, and takes them out of page mode', () => {
    const source = board();
    const { target, byIndex } = pasteInto(copyCanvas(source, ['note']));
    const note = byIndex(0) as Extract<CanvasElement, { type: 'note' }>;
    expect(note.field).toBe(`note:${note.id}`);
    expect(note.showInPage).toBeUndefined();
    expect(notesShownInPage(target)).toEqual([]);
    const copied = blockIds(target, note.field);
    expect(copied).toHaveLength(2);
    for (const id of copied) expect(blockIds(source, 'note:note')).not.toContain(id);
  });

  it('pastes nothing from an empty clipboard', () => {
    const target = new Y.Doc();
    expect(pasteCanvas(target, { version: 1, elements: [], notes: {} }, { x: 0, y: 0 }, 'u')).toEqual([]);
    expect(listCanvasElements(target)).toEqual([]);
  });
});

describe('notes shown in page mode', () => {
  it('orders them by page order, a missing one as empty, ties by id', () => {
    const doc = canvasDoc(
      ['n3', 'note', { showInPage: true, pageOrder: 'a2' }],
      ['n2', 'note', { showInPage: true }],
      ['n1', 'note', { showInPage: true, pageOrder: 'a2' }],
      ['n0', 'note', { pageOrder: 'a0' }],
    );
    expect(notesShownInPage(doc).map((n) => n.id)).toEqual(['n2', 'n1', 'n3']);
  });
});
