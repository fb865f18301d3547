// One person's document in a workspace: what is personal there, synced between that person's devices only.
//
// Layout: maps `favorites` and `pins` (node id -> order key), `expanded` (node id -> true), `hints` (key -> true),
// `state` (per-person settings), `dailyTasks` ("sources" -> [{databaseId, viewId?}]); arrays `recent` (node ids,
// newest first, 20 at most) and `recentIcons` (24 at most). Every change is one transaction with origin "local".
import * as Y from 'yjs';
import { compareByOrder, keyBetween, keysBetween } from './order-keys';
import { ORIGIN_LOCAL } from './origins';

export interface DailyTaskSource {
  databaseId: string;
  viewId?: string;
}

export type SidebarDepth = 2 | 3 | 4 | 5;

const RECENT_LIMIT = 20;
const RECENT_ICONS_LIMIT = 24;

function local(doc: Y.Doc, change: () => void): void {
  doc.transact(change, ORIGIN_LOCAL);
}

function stateMap(doc: Y.Doc): Y.Map<unknown> {
  return doc.getMap('state');
}

// --- ordered maps: favourites and pins ---

type OrderedName = 'favorites' | 'pins';

interface Keyed {
  id: string;
  key: string;
}

function orderedEntries(map: Y.Map<unknown>): Keyed[] {
  const entries: Keyed[] = [];
  for (const [id, key] of map) entries.push({ id, key: typeof key === 'string' ? key : '' });
  return entries.sort((a, b) => compareByOrder(a.key, a.id, b.key, b.id));
}

function toggleOrdered(doc: Y.Doc, name: OrderedName, id: string): boolean {
  const map = doc.getMap<unknown>(name);
  if (map.has(id)) {
    local(doc, () => map.delete(id));
    return false;
  }
  const last = orderedEntries(map).at(-1)?.key ?? null;
  local(doc, () => map.set(id, keyBetween(last, null)));
  return true;
}

/**
 * Moves `id` before or after an anchor (to the end without one). Two devices adding at once can leave several
 * entries on one key, with no key between them; such a run is first spread over fresh keys between its neighbours.
 */
function reorderOrdered(doc: Y.Doc, name: OrderedName, id: string, place: { before?: string; after?: string }): void {
  const map = doc.getMap<unknown>(name);
  const anchor = place.after ?? place.before;
  if (!map.has(id) || anchor === id) return;
  const others = orderedEntries(map).filter((entry) => entry.id !== id);
  const anchorIndex = anchor === undefined ? -1 : others.findIndex((entry) => entry.id === anchor);
  const position = anchorIndex < 0 ? others.length : place.after !== undefined ? anchorIndex + 1 : anchorIndex;
  local(doc, () => {
    let prev = others[position - 1]?.key ?? null;
    let next = others[position]?.key ?? null;
    if (prev !== null && next !== null && !(prev < next)) {
      let start = position - 1;
      while (start > 0 && others[start - 1].key === prev) start--;
      let end = position;
      while (end + 1 < others.length && others[end + 1].key === prev) end++;
      const fresh = keysBetween(others[start - 1]?.key ?? null, others[end + 1]?.key ?? null, end - start + 1);
      for (let i = start; i <= end; i++) {
        others[i].key = fresh[i - start];
        map.set(others[i].id, others[i].key);
      }
      prev = others[position - 1].key;
      next = others[position].key;
    }
    map.set(id, keyBetween(prev, next));
  });
}

export const toggleFavorite = (doc: Y.Doc, id: string) => toggleOrdered(doc, 'favorites', id);
export const listFavorites = (doc: Y.Doc) => orderedEntries(doc.getMap('favorites')).map((entry) => entry.id);
export const reorderFavorite = (doc: Y.Doc, id: string, place: { before?: string; after?: string }) =>
  reorderOrdered(doc, 'favorites', id, place);
export const togglePin = (doc: Y.Doc, id: string) => toggleOrdered(doc, 'pins', id);
export const listPins = (doc: Y.Doc) => orderedEntries(doc.getMap('pins')).map((entry) => entry.id);
export const reorderPin = (doc: Y.Doc, id: string, place: { before?: string; after?: string }) =>
  reorderOrdered(doc, 'pins', id, place);

// --- expanded rows ---

export function setExpanded(doc: Y.Doc, id: string, open: boolean): void {
  const map = doc.getMap('expanded');
  if (open === (map.get(id) === true)) return;
  local(doc, () => (open ? map.set(id, true) : map.delete(id)));
}

export function isExpanded(doc: Y.Doc, id: string): boolean {
  return doc.getMap('expanded').get(id) === true;
}

// --- recent lists ---

function touchList(doc: Y.Doc, name: string, value: string, limit: number): void {
  const list = doc.getArray<string>(name);
  local(doc, () => {
    // Backwards, so deleting does not shift the items still to visit.
    for (let i = list.length - 1; i >= 0; i--) if (list.get(i) === value) list.delete(i, 1);
    list.insert(0, [value]);
    if (list.length > limit) list.delete(limit, list.length - limit);
  });
}

/** Newest first; entries doubled by two devices touching at once are read once. */
function readList(doc: Y.Doc, name: string, limit: number): string[] {
  const seen = new Set<string>();
  for (const value of doc.getArray<unknown>(name).toArray()) {
    if (typeof value === 'string') seen.add(value);
    if (seen.size === limit) break;
  }
  return [...seen];
}

export const touchRecent = (doc: Y.Doc, id: string) => touchList(doc, 'recent', id, RECENT_LIMIT);
export const listRecent = (doc: Y.Doc) => readList(doc, 'recent', RECENT_LIMIT);
export const touchRecentIcon = (doc: Y.Doc, icon: string) => touchList(doc, 'recentIcons', icon, RECENT_ICONS_LIMIT);
export const listRecentIcons = (doc: Y.Doc) => readList(doc, 'recentIcons', RECENT_ICONS_LIMIT);

// --- hints ---

export function isHintDismissed(doc: Y.Doc, key: string): boolean {
  return doc.getMap('hints').get(key) === true;
}

export function dismissHint(doc: Y.Doc, key: string): void {
  if (isHintDismissed(doc, key)) return;
  local(doc, () => doc.getMap('hints').set(key, true));
}

/** Calls the listener whenever a hint is dismissed here or elsewhere; returns the way to stop. */
export function watchHints(doc: Y.Doc, listener: () => void): () => void {
  const hints = doc.getMap('hints');
  hints.observe(listener);
  return () => hints.unobserve(listener);
}

// --- state ---

export function getLastOpened(doc: Y.Doc): string | null {
  const value = stateMap(doc).get('lastOpened');
  return typeof value === 'string' ? value : null;
}

export function setLastOpened(doc: Y.Doc, id: string | null): void {
  if (getLastOpened(doc) === id) return;
  local(doc, () => (id === null ? stateMap(doc).delete('lastOpened') : stateMap(doc).set('lastOpened', id)));
}

export function getEncryptNewPages(doc: Y.Doc): boolean {
  return stateMap(doc).get('encryptNewPages') === true;
}

export function setEncryptNewPages(doc: Y.Doc, on: boolean): void {
  if (getEncryptNewPages(doc) === on && (on || !stateMap(doc).has('encryptNewPages'))) return;
  local(doc, () => (on ? stateMap(doc).set('encryptNewPages', true) : stateMap(doc).delete('encryptNewPages')));
}

export function getCollapsedSections(doc: Y.Doc): Record<string, boolean> {
  const value = stateMap(doc).get('collapsedSections');
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return {};
  const result: Record<string, boolean> = {};
  for (const [section, collapsed] of Object.entries(value)) if (typeof collapsed === 'boolean') result[section] = collapsed;
  return result;
}

export function setSectionCollapsed(doc: Y.Doc, section: string, collapsed: boolean): void {
  const current = getCollapsedSections(doc);
  if (current[section] === collapsed) return;
  local(doc, () => stateMap(doc).set('collapsedSections', { ...current, [section]: collapsed }));
}

export function getSidebarMaxDepth(doc: Y.Doc): SidebarDepth | null {
  const value = stateMap(doc).get('sidebarMaxDepth');
  return value === 2 || value === 3 || value === 4 || value === 5 ? value : null;
}

export function setSidebarMaxDepth(doc: Y.Doc, depth: SidebarDepth | null): void {
  if (getSidebarMaxDepth(doc) === depth) return;
  local(doc, () => (depth === null ? stateMap(doc).delete('sidebarMaxDepth') : stateMap(doc).set('sidebarMaxDepth', depth)));
}

/** Chat sync is on unless turned off with an explicit false. */
export function getAiChatSync(doc: Y.Doc): boolean {
  return stateMap(doc).get('aiChatSync') !== false;
}

export function setAiChatSync(doc: Y.Doc, on: boolean): void {
  if (getAiChatSync(doc) === on) return;
  local(doc, () => (on ? stateMap(doc).delete('aiChatSync') : stateMap(doc).set('aiChatSync', false)));
}

export function getAiReviewBanner(doc: Y.Doc): boolean {
  return stateMap(doc).get('aiReviewBanner') === true;
}

export function setAiReviewBanner(doc: Y.Doc, shown: boolean): void {
  if (getAiReviewBanner(doc) === shown) return;
  local(doc, () => (shown ? stateMap(doc).set('aiReviewBanner', true) : stateMap(doc).delete('aiReviewBanner')));
}

// --- daily tasks ---

function normaliseSources(list: unknown): DailyTaskSource[] {
  if (!Array.isArray(list)) return [];
  const sources: DailyTaskSource[] = [];
  for (const item of list) {
    if (typeof item !== 'object' || item === null) continue;
    const { databaseId, viewId } = item as Record<string, unknown>;
    if (typeof databaseId !== 'string' || databaseId === '') continue;
    sources.push(typeof viewId === 'string' && viewId !== '' ? { databaseId, viewId } : { databaseId });
  }
  return sources;
}

export function getDailyTaskSources(doc: Y.Doc): DailyTaskSource[] {
  return normaliseSources(doc.getMap('dailyTasks').get('sources'));
}

export function setDailyTaskSources(doc: Y.Doc, list: unknown[]): void {
  const map = doc.getMap('dailyTasks');
  const sources = normaliseSources(list);
  if (sources.length === 0) {
    if (map.has('sources')) local(doc, () => map.delete('sources'));
    return;
  }
  if (JSON.stringify(map.get('sources')) === JSON.stringify(sources)) return;
  local(doc, () => map.set('sources', sources));
}
