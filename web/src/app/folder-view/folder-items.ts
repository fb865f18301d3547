// What the workspace home and the folder view list, and how: the items of the tree, filtered, sorted, grouped and
// laid out in rows for the list or the cards. Pure over node records, so the screen only draws the rows.
import * as Y from 'yjs';
import { ancestors, isInTrash, isRow, listNodes } from '../../documents/tree-queries';
import type { NodeRecord } from '../../model/node-record';
import { displayTitle } from '../../navigation/tree-actions/display-title';
import type { ViewGroup, ViewSort } from './view-settings';

export type ItemType = 'folder' | 'database' | 'canvas' | 'page';

export interface Item {
  node: NodeRecord;
  type: ItemType;
  title: string;
}

export function itemType(node: Pick<NodeRecord, 'kind' | 'mode'>): ItemType {
  if (node.kind === 'folder' || node.kind === 'database') return node.kind;
  return node.mode === 'canvas' ? 'canvas' : 'page';
}

/** Every folder, page and database outside the trash that is not a database row. */
export function workspaceItems(index: Y.Doc, locale?: string): Item[] {
  return listNodes(index)
    .filter((node) => !isInTrash(index, node.id) && !isRow(index, node.id))
    .map((node) => ({ node, type: itemType(node), title: displayTitle(node, locale) }));
}

/** All pages (`folderId` null): every item but the folders; a folder: its direct children. */
export function listedItems(items: readonly Item[], folderId: string | null): Item[] {
  return folderId === null ? items.filter((item) => item.type !== 'folder') : items.filter((item) => item.node.parentId === folderId);
}

/** Direct children of each folder that are items themselves. */
export function folderCounts(items: readonly Item[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const item of items) if (item.node.parentId !== null) counts.set(item.node.parentId, (counts.get(item.node.parentId) ?? 0) + 1);
  return counts;
}

/** Each database's rows outside the trash (rows are never items, so they are counted apart). */
export function databaseRowCounts(index: Y.Doc): Map<string, number> {
  const counts = new Map<string, number>();
  for (const node of listNodes(index)) {
    if (node.parentId === null || !isRow(index, node.id) || isInTrash(index, node.id)) continue;
    counts.set(node.parentId, (counts.get(node.parentId) ?? 0) + 1);
  }
  return counts;
}

export const itemCountText = (n: number) => (n === 1 ? '1 item' : n + ' items');
export const rowCountText = (n: number) => (n === 1 ? '1 row' : n + ' rows');

/** The titles of the item's ancestors from the top down. */
export function itemPath(index: Y.Doc, node: NodeRecord, locale?: string): string {
  return ancestors(index, node.id)
    .slice(0, -1)
    .map((record) => displayTitle(record, locale))
    .join(' / ');
}

export interface ItemFilter {
  /** The typed filter text, as typed. */
  text: string;
  types: ReadonlySet<ItemType>;
}

export function filterItems(items: readonly Item[], filter: ItemFilter): Item[] {
  const needle = filter.text.trim().toLowerCase();
  return items.filter((item) => (filter.types.size === 0 || filter.types.has(item.type)) && (needle === '' || item.title.toLowerCase().includes(needle)));
}

const byId = (a: Item, b: Item) => (a.node.id < b.node.id ? -1 : a.node.id > b.node.id ? 1 : 0);

export function sortItems(items: readonly Item[], sort: ViewSort, locale?: string): Item[] {
  const sorted = [...items];
  if (sort === 'title') {
    const collator = new Intl.Collator(locale);
    sorted.sort((a, b) => collator.compare(a.title, b.title) || byId(a, b));
  } else {
    const time = sort === 'created' ? (item: Item) => item.node.createdAt : (item: Item) => item.node.updatedAt;
    sorted.sort((a, b) => time(b) - time(a) || byId(a, b));
  }
  return sorted;
}

export interface ItemGroup {
  /** null for the one unlabelled group. */
  label: string | null;
  items: Item[];
}

const TYPE_GROUPS: readonly [ItemType, string][] = [
  ['folder', 'Folders'],
  ['database', 'Databases'],
  ['page', 'Pages'],
  ['canvas', 'Canvases'],
];

/** The starts of the date groups, latest first, for the local day of `now`. */
export function dateGroupStarts(now: number): [string, number][] {
  const today = new Date(now);
  today.setHours(0, 0, 0, 0);
  const daysBack = (days: number) => new Date(today.getFullYear(), today.getMonth(), today.getDate() - days).getTime();
  return [
    ['Today', today.getTime()],
    ['Yesterday', daysBack(1)],
    ['This week', daysBack(6)],
    ['This month', new Date(today.getFullYear(), today.getMonth(), 1).getTime()],
  ];
}

/** Groups items already in sort order; empty groups are left out. */
export function groupItems(items: readonly Item[], group: ViewGroup, sort: ViewSort, now: number): ItemGroup[] {
  if (group === 'none') {
    return [{ label: null, items: [...items.filter((item) => item.type === 'folder'), ...items.filter((item) => item.type !== 'folder')] }];
  }
  if (group === 'type') {
    return TYPE_GROUPS.map(([type, label]) => ({ label, items: items.filter((item) => item.type === type) })).filter((entry) => entry.items.length > 0);
  }
  const starts = dateGroupStarts(now);
  const groups: ItemGroup[] = [...starts.map(([label]) => ({ label, items: [] as Item[] })), { label: 'Earlier', items: [] }];
  const time = sort === 'created' ? (item: Item) => item.node.createdAt : (item: Item) => item.node.updatedAt;
  for (const item of items) {
    const at = starts.findIndex(([, start]) => time(item) >= start);
    groups[at === -1 ? starts.length : at].items.push(item);
  }
  return groups.filter((entry) => entry.items.length > 0);
}

/** Cards per row for a window width in CSS pixels (80rem and 64rem at 16 pixels to the rem). */
export function cardColumns(width: number): number {
  return width >= 1280 ? 4 : width >= 1024 ? 3 : 2;
}

export type ViewRow =
  | { kind: 'header'; key: string; label: string; count: number }
  | { kind: 'item'; key: string; item: Item }
  | { kind: 'cards'; key: string; folders: boolean; items: Item[] };

/** Estimated heights of the rows, for the virtual list. */
export const ROW_HEIGHTS = { header: 36, item: 45, folderCards: 156, itemCards: 260 } as const;

export function rowHeight(row: ViewRow): number {
  if (row.kind === 'header') return ROW_HEIGHTS.header;
  if (row.kind === 'item') return ROW_HEIGHTS.item;
  return row.folders ? ROW_HEIGHTS.folderCards : ROW_HEIGHTS.itemCards;
}

/** Cards rows within one group: a new row when one is full or when the run of folders or other items changes. */
export function cardRows(items: readonly Item[], columns: number): Item[][] {
  const rows: Item[][] = [];
  for (const item of items) {
    const last = rows[rows.length - 1];
    if (last && last.length < columns && (last[0].type === 'folder') === (item.type === 'folder')) last.push(item);
    else rows.push([item]);
  }
  return rows;
}

/** The rows the screen draws: a header per labelled group, then one row per item or per row of cards. */
export function viewRows(groups: readonly ItemGroup[], layout: 'list' | 'cards', columns: number): ViewRow[] {
  const rows: ViewRow[] = [];
  for (const group of groups) {
    if (group.label !== null) rows.push({ kind: 'header', key: 'h:' + group.label, label: group.label, count: group.items.length });
    if (layout === 'list') {
      for (const item of group.items) rows.push({ kind: 'item', key: item.node.id, item });
    } else {
      for (const cards of cardRows(group.items, columns)) rows.push({ kind: 'cards', key: 'c:' + cards[0].node.id, folders: cards[0].type === 'folder', items: cards });
    }
  }
  return rows;
}
