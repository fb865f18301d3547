// What the command palette and the search screen list for a query: recent pages when it is empty, else rows by
// their key, pages by title and blocks by content; the actions and page templates in every case. Pure, so both
// views and the tests share it.
import { isCanvasHitKey } from '../../model/canvas-hit-key';
import { isJournalDate, journalTitle } from '../../model/journal-date';
import type { NodeRecord } from '../../model/node-record';
import type { SearchHit } from '../../store/protocol';
import type { RowKeyHit } from '../../databases/row-keys';
import { readOnlyTitle, type ReadOnlyReason } from '../../workspaces/read-only';

export type PaletteActionId =
  | 'new-page'
  | 'journal'
  | 'new-folder'
  | 'toggle-sidebar'
  | 'theme-light'
  | 'theme-dark'
  | 'theme-system'
  | 'settings'
  | 'trash'
  | 'graph'
  | 'templates'
  | 'backup'
  | 'local-graph';

export interface PaletteAction {
  id: PaletteActionId;
  name: string;
  /** The shortcut whose keys are shown beside the action. */
  shortcutId?: string;
}

export const PALETTE_ACTIONS: readonly PaletteAction[] = [
  { id: 'new-page', name: 'New page', shortcutId: 'new-page' },
  { id: 'journal', name: "Today's journal", shortcutId: 'journal' },
  { id: 'new-folder', name: 'New folder' },
  { id: 'toggle-sidebar', name: 'Toggle sidebar', shortcutId: 'toggle-sidebar' },
  { id: 'theme-light', name: 'Theme: Light' },
  { id: 'theme-dark', name: 'Theme: Dark' },
  { id: 'theme-system', name: 'Theme: System' },
  { id: 'settings', name: 'Open settings' },
  { id: 'trash', name: 'Open trash' },
  { id: 'graph', name: 'Open graph' },
  { id: 'templates', name: 'Open templates' },
  { id: 'backup', name: 'Download backup' },
];

/** Offered only while a page is open. */
export const LOCAL_GRAPH_ACTION: PaletteAction = { id: 'local-graph', name: 'Open local graph' };


export interface PaletteTemplate {
  id: string;
  name: string;
}

export type PaletteItem =
  | { kind: 'page'; value: string; node: NodeRecord; path: string }
  | { kind: 'row-key'; value: string; node: NodeRecord; path: string; key: RowKeyHit }
  | { kind: 'content'; value: string; node: NodeRecord; path: string; hit: SearchHit }
  | { kind: 'action'; value: string; action: PaletteAction }
  | { kind: 'template'; value: string; template: PaletteTemplate; name: string; disabled?: string };

export type PaletteSectionId = 'recent' | 'row-key' | 'pages' | 'content' | 'actions';

export interface PaletteSection {
  id: PaletteSectionId;
  heading: string;
  items: PaletteItem[];
}

const UNTITLED = 'Untitled';
const RECENT_LIMIT = 7;
const PAGE_LIMIT = 8;

/** Accents and case do not count: "Café" and "cafe" are the same word. */
export function fold(text: string): string {
  return text.normalize('NFD').replace(/\p{M}+/gu, '').toLowerCase();
}

export function words(query: string): string[] {
  return fold(query).split(/\s+/).filter((word) => word !== '');
}

export function paletteTitle(node: Pick<NodeRecord, 'title' | 'journalDate'>, locale?: string): string {
  if (isJournalDate(node.journalDate)) return journalTitle(node.journalDate, locale);
  return node.title === '' ? UNTITLED : node.title;
}

export interface NodeSource {
  /** Every node of the index document, by id. */
  nodes: ReadonlyMap<string, NodeRecord>;
  isTrashed(id: string): boolean;
  locale?: string;
}

/** The titles above the node, from the root down; a loop in the parent chain ends the walk. */
export function nodePath(source: NodeSource, node: NodeRecord): string {
  const titles: string[] = [];
  const seen = new Set<string>([node.id]);
  let parentId = node.parentId;
  while (parentId !== null && !seen.has(parentId)) {
    seen.add(parentId);
    const parent = source.nodes.get(parentId);
    if (!parent) break;
    titles.push(paletteTitle(parent, source.locale));
    parentId = parent.parentId;
  }
  return titles.reverse().join(' / ');
}

const listable = (source: NodeSource, node: NodeRecord | undefined): node is NodeRecord => !!node && node.kind !== 'folder' && !source.isTrashed(node.id);

/** Pages and databases whose title holds every word; a title starting with the first word comes first. */
export function matchPages(source: NodeSource, query: string, limit = PAGE_LIMIT): NodeRecord[] {
  const wanted = words(query);
  if (wanted.length === 0) return [];
  const found: { node: NodeRecord; starts: boolean }[] = [];
  for (const node of source.nodes.values()) {
    if (!listable(source, node)) continue;
    const title = fold(paletteTitle(node, source.locale));
    if (!wanted.every((word) => title.includes(word))) continue;
    found.push({ node, starts: title.startsWith(wanted[0]) });
  }
  found.sort((a, b) => Number(b.starts) - Number(a.starts) || b.node.updatedAt - a.node.updatedAt || (a.node.id < b.node.id ? -1 : a.node.id > b.node.id ? 1 : 0));
  return found.slice(0, limit).map((entry) => entry.node);
}

export interface PaletteInput extends NodeSource {
  query: string;
  /** The person's recent page ids, newest first. */
  recent: readonly string[];
  hits: readonly SearchHit[];
  /** A page is open: the local graph can be shown beside it. */
  onPage?: boolean;
  rowKeys?: readonly RowKeyHit[];
  templates?: readonly PaletteTemplate[];
  /** Why the workspace cannot be changed here; templates are then listed but disabled. */
  readOnly?: ReadOnlyReason | null;
}

/** The name a template is offered under. */
export const templateItemName = (template: PaletteTemplate): string => 'New from template: ' + (template.name.trim() === '' ? 'Untitled template' : template.name);

export function buildPaletteSections(input: PaletteInput): PaletteSection[] {
  const q = input.query.trim();
  const sections: PaletteSection[] = [];
  const push = (id: PaletteSectionId, heading: string, items: PaletteItem[]) => items.length > 0 && sections.push({ id, heading, items });
  if (q === '') {
    const recent: PaletteItem[] = [];
    for (const id of input.recent) {
      if (recent.length === RECENT_LIMIT) break;
      const node = input.nodes.get(id);
      if (listable(input, node)) recent.push({ kind: 'page', value: 'recent:' + id, node, path: nodePath(input, node) });
    }
    push('recent', 'Recent', recent);
  } else {
    const rows: PaletteItem[] = [];
    for (const key of input.rowKeys ?? []) {
      const node = input.nodes.get(key.rowId);
      if (node && !input.isTrashed(node.id)) rows.push({ kind: 'row-key', value: 'row-key:' + key.rowId, node, path: key.dbTitle, key });
    }
    push('row-key', 'Go to', rows);
    push(
      'pages',
      'Pages',
      matchPages(input, q).map((node) => ({ kind: 'page', value: 'page:' + node.id, node, path: nodePath(input, node) })),
    );
    const content: PaletteItem[] = [];
    for (const hit of input.hits) {
      // Title hits are the Pages section's.
      if (hit.blockId === null) continue;
      const node = input.nodes.get(hit.pageId);
      if (listable(input, node)) content.push({ kind: 'content', value: 'hit:' + hit.pageId + ':' + hit.blockId, node, path: nodePath(input, node), hit });
    }
    push('content', 'Content', content);
  }
  const wanted = words(q);
  const named = (name: string) => wanted.every((word) => fold(name).includes(word));
  const actions: PaletteItem[] = (input.onPage ? [...PALETTE_ACTIONS, LOCAL_GRAPH_ACTION] : PALETTE_ACTIONS)
    .filter((action) => named(action.name))
    .map((action) => ({ kind: 'action', value: 'action:' + action.id, action }));
  const disabled = input.readOnly ? readOnlyTitle(input.readOnly) : undefined;
  for (const template of input.templates ?? []) {
    const name = templateItemName(template);
    if (named(name)) actions.push({ kind: 'template', value: 'template:' + template.id, template, name, ...(disabled ? { disabled } : {}) });
  }
  push('actions', 'Actions', actions);
  return sections;
}

export interface Segment {
  text: string;
  match: boolean;
}

/** The text cut at the matched ranges; overlapping or touching ranges make one matched segment. */
export function highlightSegments(text: string, ranges: readonly (readonly [number, number])[]): Segment[] {
  const clamped = ranges
    .map(([start, end]) => [Math.max(0, Math.min(start, text.length)), Math.max(0, Math.min(end, text.length))] as [number, number])
    .filter(([start, end]) => end > start)
    .sort((a, b) => a[0] - b[0]);
  const merged: [number, number][] = [];
  for (const range of clamped) {
    const last = merged.at(-1);
    if (last && range[0] <= last[1]) last[1] = Math.max(last[1], range[1]);
    else merged.push([...range]);
  }
  const segments: Segment[] = [];
  let at = 0;
  for (const [start, end] of merged) {
    if (start > at) segments.push({ text: text.slice(at, start), match: false });
    segments.push({ text: text.slice(start, end), match: true });
    at = end;
  }
  if (at < text.length) segments.push({ text: text.slice(at), match: false });
  return segments;
}

export interface HitTarget {
  pathname: string;
  search?: { mode: 'canvas' };
  hash?: string;
}

/** Where a page, a database or a block of a page opens; a block on a canvas opens the page in canvas mode. */
export function hitTarget(workspaceId: string, nodeId: string, blockId: string | null, kind: NodeRecord['kind']): HitTarget {
  const base = '/w/' + encodeURIComponent(workspaceId);
  if (kind === 'database') return { pathname: base + '/d/' + encodeURIComponent(nodeId) };
  const target: HitTarget = { pathname: base + '/p/' + encodeURIComponent(nodeId) };
  if (blockId === null) return target;
  if (isCanvasHitKey(blockId)) {
    target.search = { mode: 'canvas' };
    target.hash = blockId;
  } else target.hash = 'block-' + blockId;
  return target;
}

export function hitLink(workspaceId: string, nodeId: string, blockId: string | null, kind: NodeRecord['kind']): string {
  const target = hitTarget(workspaceId, nodeId, blockId, kind);
  return target.pathname + (target.search ? '?mode=canvas' : '') + (target.hash ? '#' + target.hash : '');
}

/** Every item in list order, for moving through the sections with the arrow keys. */
export const flatItems = (sections: readonly PaletteSection[]): PaletteItem[] => sections.flatMap((section) => section.items);

/** The selection kept while its item is still listed, else the first item. */
export function keptSelection(sections: readonly PaletteSection[], selected: string | null): string | null {
  const items = flatItems(sections);
  if (selected !== null && items.some((item) => item.value === selected)) return selected;
  return items[0]?.value ?? null;
}

/** The value one step up or down from the selection, wrapping around at either end. */
export function stepSelection(sections: readonly PaletteSection[], selected: string | null, step: 1 | -1): string | null {
  const items = flatItems(sections);
  if (items.length === 0) return null;
  const at = items.findIndex((item) => item.value === selected);
  if (at < 0) return items[step === 1 ? 0 : items.length - 1].value;
  return items[(at + step + items.length) % items.length].value;
}
