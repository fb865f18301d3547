import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { elementMap } from './element-map';
import { ORIGIN_CANVAS, ORIGIN_CANVAS_MEASURE, ORIGIN_CANVAS_TEXT, surfaceOf } from './names';
import { ensurePageNote } from './page-note';
import { getCanvasElement, listCanvasElements } from './surface';
import { fieldsOf } from './test-canvas';
import { createCanvasUndoManager } from './undo';

// Yjs reads the clock through a reference to Date.now taken when it loads, so the fake clock goes in first.
vi.hoisted(() => {
  vi.useFakeTimers();
});

function addShape(doc: Y.Doc, id: string): void {
  doc.transact(() => surfaceOf(doc).set(id, elementMap(fieldsOf('shape', id))), ORIGIN_CANVAS);
}

describe('the page note', () => {
  it('is created once, before the first element, with its fixed box', () => {
    const doc = new Y.Doc();
    expect(ensurePageNote(doc, 'u1')).toBe(true);
    expect(ensurePageNote(doc, 'u1')).toBe(false);
    expect(getCanvasElement(doc, 'page')).toMatchObject({ type: 'note', x: 0, y: 0, w: 720, h: 160, field: 'content', color: 'default', createdBy: 'u1' });
  });

  it('replaces an invalid page entry', () => {
    const doc = new Y.Doc();
    surfaceOf(doc).set('page', elementMap({ type: 'note', w: -5 }));
    expect(ensurePageNote(doc, 'u1')).toBe(true);
    expect(getCanvasElement(doc, 'page')).not.toBeNull();
  });
});

describe('the canvas undo manager', () => {
  beforeEach(() => {
    vi.setSystemTime(new Date('2026-03-01T10:00:00Z'));
  });

  it('never undoes the creation of the page note', () => {
    const doc = new Y.Doc();
    const { manager } = createCanvasUndoManager(doc);
    ensurePageNote(doc, 'u1');
    addShape(doc, 's1');
    manager.undo();
    expect(listCanvasElements(doc).map((e) => e.id)).toEqual(['page']);
    expect(manager.canUndo()).toBe(false);
  });

  it('merges edits within 500 ms and keeps later ones apart', () => {
    const doc = new Y.Doc();
    const { manager } = createCanvasUndoManager(doc);
    addShape(doc, 'a');
    vi.advanceTimersByTime(400);
    addShape(doc, 'b');
    vi.advanceTimersByTime(501);
    addShape(doc, 'c');
    manager.undo();
    expect(listCanvasElements(doc).map((e) => e.id)).toEqual(['a', 'b']);
    manager.undo();
    expect(listCanvasElements(doc)).toEqual([]);
  });

  it('tracks text edits and the contents of notes added later, but not measured sizes', () => {
    const doc = new Y.Doc();
    const { manager, destroy } = createCanvasUndoManager(doc);
    doc.transact(() => surfaceOf(doc).set('n1', elementMap(fieldsOf('note', 'n1'))), ORIGIN_CANVAS);
    vi.advanceTimersByTime(1000);
    doc.transact(() => doc.getXmlFragment('note:n1').insert(0, [new Y.XmlElement('blockGroup')]), ORIGIN_CANVAS_TEXT);
    vi.advanceTimersByTime(1000);
    doc.transact(() => surfaceOf(doc).get('n1')!.set('h', 300), ORIGIN_CANVAS_MEASURE);
    manager.undo();
    expect(doc.getXmlFragment('note:n1').length).toBe(0);
    expect(getCanvasElement(doc, 'n1')).toMatchObject({ h: 300 });
    destroy();
  });
});
