// The journal as the journals screen shows it: every journal page outside the trash, newest day first, and the
// first block's text of the listed ones as their preview.
import type * as Y from 'yjs';
import type { DocManager } from '../../documents/doc-manager';
import { isInTrash, listNodes } from '../../documents/tree-queries';
import { allBlocks, blockPlainText, isMarkerContainer, readPage } from '../../editor/schema';
import { isJournalDate } from '../../model/journal-date';
import type { NodeRecord } from '../../model/node-record';

/** How many entries the list shows; the calendar marks every one. */
export const LISTED_ENTRIES = 12;

export function journalEntries(index: Y.Doc): NodeRecord[] {
  return listNodes(index)
    .filter((node) => isJournalDate(node.journalDate) && !isInTrash(index, node.id))
    .sort((a, b) => (a.journalDate! < b.journalDate! ? 1 : a.journalDate! > b.journalDate! ? -1 : 0));
}

/** The plain text of the page's first block (column markers passed over), "" for an empty page. */
export function firstBlockText(doc: Y.Doc): string {
  const first = allBlocks(readPage(doc)).find((entry) => !isMarkerContainer(entry.container));
  return first ? blockPlainText(first.block) : '';
}

/** Each page's preview, read by opening the page and letting it go; a page that cannot be opened previews as "". */
export async function readPreviews(docs: Pick<DocManager, 'openPage'>, ids: readonly string[]): Promise<Map<string, string>> {
  const previews = new Map<string, string>();
  await Promise.all(
    ids.map(async (id) => {
      try {
        const handle = await docs.openPage(id);
        try {
          previews.set(id, firstBlockText(handle.doc));
        } finally {
          handle.release();
        }
      } catch {
        previews.set(id, '');
      }
    }),
  );
  return previews;
}
