// Names the canvas keeps in a page's collaborative document. They are stored, so a spelling never changes.
import * as Y from 'yjs';

/** The map from element id to the element's map. */
export const SURFACE = 'surface';
/** The element whose text is the page body; its content is the page's own fragment. */
export const PAGE_NOTE_ID = 'page';

/** Element edits: moved, added, restyled, deleted. Undoable. */
export const ORIGIN_CANVAS = 'canvas';
/** Label, title and text edits. Undoable. */
export const ORIGIN_CANVAS_TEXT = 'canvas-text';
/** Sizes measured by the view and the page note's creation: never undone. */
export const ORIGIN_CANVAS_MEASURE = 'canvas-measure';

export const CANVAS_CLIPBOARD_MIME = 'application/x-quillbranch-canvas+json';

export function surfaceOf(doc: Y.Doc): Y.Map<Y.Map<unknown>> {
  return doc.getMap(SURFACE);
}

