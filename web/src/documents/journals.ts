// Journal pages: one page per day at the root, found by its fixed id, listed apart from the root's children.
import * as Y from 'yjs';
import { addDays, checkJournalDate, journalId, journalTitle } from '../model/journal-date';
import type { NodeRecord } from '../model/node-record';
import { createNode, restoreNode } from './tree-changes';
import { getNode } from './tree-queries';

/** The journal page of a date: the existing one (out of the trash if it was there) or a new one at the root. */
export function ensureJournal(doc: Y.Doc, date: string, options: { locale?: string; userId: string }): NodeRecord {
  checkJournalDate(date);
  const id = journalId(date);
  const existing = getNode(doc, id);
  if (existing) {
    if (existing.trashedAt === undefined) return existing;
    restoreNode(doc, id);
    return getNode(doc, id)!;
  }
  return createNode(doc, {
    id,
    kind: 'page',
    title: journalTitle(date, options.locale),
    parentId: null,
    journalDate: date,
    userId: options.userId,
  });
}

/** The nearest of the `days` days before `date` whose journal page exists and is not trashed. */
export function previousJournal(doc: Y.Doc, date: string, days = 14): string | null {
  checkJournalDate(date);
  for (let back = 1; back <= days; back++) {
    const day = addDays(date, -back);
    const node = getNode(doc, journalId(day));
    if (node && node.trashedAt === undefined) return day;
  }
  return null;
}
