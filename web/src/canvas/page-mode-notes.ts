// Notes shown in page mode, below the page body, in their own order.
import type * as Y from 'yjs';
import { compareByOrder } from '../documents/order-keys';
import type { NoteElement } from './element';
import { listCanvasElements } from './surface';

export function notesShownInPage(doc: Y.Doc): NoteElement[] {
  return listCanvasElements(doc)
    .filter((element): element is NoteElement => element.type === 'note' && element.showInPage === true)
    .sort((a, b) => compareByOrder(a.pageOrder ?? '', a.id, b.pageOrder ?? '', b.id));
}
