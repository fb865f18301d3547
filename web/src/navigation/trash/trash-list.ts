// What the trash screen lists: each entry with where it was and when it went, and the search over them.
import type * as Y from 'yjs';
import type { NodeRecord } from '../../model/node-record';
import { ancestors, getNode, listTrash } from '../../documents/tree-queries';
import { displayTitle } from '../tree-actions/display-title';

export interface TrashEntry {
  node: NodeRecord;
  title: string;
  /** "In {database} · " for a row, "From {path} · " when it had a parent, then "Trashed" and the date. */
  line: string;
}

/** The date's format in the locale, or the default one when the webview names a locale Intl refuses (such as "C"). */
function dateFormat(locale: string | undefined): Intl.DateTimeFormat {
  const options: Intl.DateTimeFormatOptions = { day: 'numeric', month: 'short', year: 'numeric' };
  try {
    return new Intl.DateTimeFormat(locale, options);
  } catch {
    return new Intl.DateTimeFormat(undefined, options);
  }
}

export function trashEntries(index: Y.Doc, locale?: string): TrashEntry[] {
  const date = dateFormat(locale);
  return listTrash(index).map((node) => {
    const parent = node.parentId ? getNode(index, node.parentId) : undefined;
    let where = '';
    if (parent?.kind === 'database') where = 'In ' + displayTitle(parent, locale) + ' · ';
    else if (parent) where = 'From ' + ancestors(index, node.id).slice(0, -1).map((n) => displayTitle(n, locale)).join(' / ') + ' · ';
    return { node, title: displayTitle(node, locale), line: where + 'Trashed ' + date.format(new Date(node.trashedAt ?? 0)) };
  });
}

/** Entries whose title holds every word of the query, ignoring case. */
export function searchTrash(entries: TrashEntry[], query: string): TrashEntry[] {
  const words = query.toLocaleLowerCase().split(/\s+/).filter(Boolean);
  if (words.length === 0) return entries;
  return entries.filter((entry) => {
    const title = entry.title.toLocaleLowerCase();
    return words.every((word) => title.includes(word));
  });
}
