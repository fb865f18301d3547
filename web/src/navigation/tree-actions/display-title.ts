// How a node is named on screen: a journal page by its date in the user's locale, anything else by its title.
import { isJournalDate, journalTitle } from '../../model/journal-date';
import type { NodeRecord } from '../../model/node-record';

export const UNTITLED = 'Untitled';

export function displayTitle(node: Pick<NodeRecord, 'title' | 'journalDate'> | undefined, locale?: string): string {
  if (!node) return UNTITLED;
  if (isJournalDate(node.journalDate)) return journalTitle(node.journalDate, locale);
  return node.title.trim() === '' ? UNTITLED : node.title;
}

/** Shown muted: no journal date and no title. */
export function isUntitled(node: Pick<NodeRecord, 'title' | 'journalDate'>): boolean {
  return !isJournalDate(node.journalDate) && node.title.trim() === '';
}
