// One undo manager per page canvas: the surface map, the page body and every note's own fragment, for element
// and text edits only. Measured sizes and the page note's creation are never undone.
import * as Y from 'yjs';
import { PAGE_FRAGMENT } from '../model/fragment';
import { readCanvasElement } from './element';
import { ORIGIN_CANVAS, ORIGIN_CANVAS_TEXT, surfaceOf } from './names';

/** Edits that follow each other within this time undo as one step. */
export const UNDO_MERGE_MS = 500;

export interface CanvasUndo {
  manager: Y.UndoManager;
  destroy(): void;
}

export function createCanvasUndoManager(doc: Y.Doc): CanvasUndo {
  const surface = surfaceOf(doc);
  const manager = new Y.UndoManager([surface, doc.getXmlFragment(PAGE_FRAGMENT)], {
    trackedOrigins: new Set([ORIGIN_CANVAS, ORIGIN_CANVAS_TEXT]),
    captureTimeout: UNDO_MERGE_MS,
  });
  const scoped = new Set<string>([PAGE_FRAGMENT]);
  const addNoteFragments = (): void => {
    for (const [id, map] of surface.entries()) {
      const element = readCanvasElement(id, map);
      if (element?.type !== 'note' || scoped.has(element.field)) continue;
      scoped.add(element.field);
      manager.addToScope(doc.getXmlFragment(element.field));
    }
  };
  addNoteFragments();
  // Notes come and go with edits, undos and other people's changes; each new one joins the scope once.
  const observer = (): void => addNoteFragments();
  surface.observe(observer);
  return {
    manager,
    destroy() {
      surface.unobserve(observer);
      manager.destroy();
    },
  };
}
