// The one menu of a folder, database or page: shown as the row's "More actions" dropdown, its context menu and the
// page's own "Page actions". Items live in one table; each kind (and surface) lists item keys in its order. An item
// without `run` belongs to a feature not built yet and is left out rather than shown disabled, so adding it later is
// giving it a `run`.
import type { ReactNode } from 'react';
import {
  Archive,
  ArchiveRestore,
  Copy,
  ExternalLink,
  FilePlus,
  FolderInput,
  FolderPlus,
  Inbox,
  LayoutTemplate,
  Link,
  Maximize2,
  Palette,
  PenLine,
  Pin,
  PinOff,
  Shapes,
  Star,
  StarOff,
  Table,
  Trash2,
} from 'lucide-react';
import { isCustomColor, lucideIcon, readIcon } from '../../model/icon-value';
import type { NodeRecord } from '../../model/node-record';
import { ICON_COLORS } from '../../ui/icon-set';
import type { ExportScope } from '../../transfer/export/export-markdown';
import type { MenuEntry, MenuItemEntry } from '../../ui/menu-entries';
import { readOnlyNotice, type ReadOnlyReason } from '../../workspaces/read-only';
import type { TreeActions } from '../tree-actions/tree-actions';

export type NodeMenuSurface = 'sidebar' | 'page';

/** What the menu's items are decided from, read once when it opens. */
export interface NodeMenuState {
  node: NodeRecord;
  surface: NodeMenuSurface;
  readOnly: ReadOnlyReason | null;
  /** The narrow layout has no pin bar. */
  mobile: boolean;
  favorite: boolean;
  pinned: boolean;
  /** The workspace's Inbox and Archive folders, when they exist outside the trash. */
  inboxId: string | null;
  archiveId: string | null;
  /** A page whose parent is a database. */
  row: boolean;
  /** The colours of one's own the workspace's icons use, for a folder's colour choices. */
  customColors?: readonly string[];
  /** On the page surface: the mode the page screen shows now. */
  shownMode?: 'page' | 'canvas';
  /** Only a browser can open another tab of the application. */
  tabs: boolean;
}

export interface NodeMenuRun {
  actions: TreeActions;
  /** Starts renaming in place, when the surface can. */
  rename?: () => void;
  /** Opens the move dialog for the node. */
  move(id: string): void;
  openInNewTab(id: string): void;
  /** The page surface's mode switch. */
  showMode?: (mode: 'page' | 'canvas') => void;
  /** Exports the node with a notice. */
  exportNode?: (scope: ExportScope) => void;
  /** Opens the "Custom color" dialog for a folder. */
  pickColor?: (id: string) => void;
  /** Saves the page as a template (a row: of its database), with its notice. */
  saveAsTemplate?: (id: string) => void;
  /** The Encrypt or Decrypt entry of a page or database, with its own reasons; null where encryption is not offered. */
  cryptEntry?: (id: string) => MenuItemEntry | null;
}

interface ItemDef {
  label(state: NodeMenuState): string;
  icon?: ReactNode;
  destructive?: boolean;
  /** Personal choices a viewer may still make. */
  viewerSafe?: boolean;
  /** Whether the item applies to this node at all. */
  when?(state: NodeMenuState, run: NodeMenuRun): boolean;
  /** A toggle item: whether it is on now. */
  checked?(state: NodeMenuState): boolean;
  run?(state: NodeMenuState, run: NodeMenuRun): void;
  /** A submenu item: its entries, and why it is off for this node. */
  submenu?(state: NodeMenuState, run: NodeMenuRun): MenuEntry[];
  offReason?(state: NodeMenuState): string | undefined;
  /** An entry built elsewhere, shown in this item's place; it carries its own label and reasons. */
  entry?(state: NodeMenuState, run: NodeMenuRun): MenuItemEntry | null;
}

const FOLDER_SYMBOL = 'folder';

/** The folder's symbol and its colour; a folder without an icon shows the folder symbol. Null for another icon. */
function symbolOf(node: NodeRecord): { name: string; color?: string } | null {
  if (!node.icon) return { name: FOLDER_SYMBOL };
  const icon = readIcon(node.icon);
  return icon?.kind === 'lucide' ? { name: icon.name, color: icon.color } : null;
}

/** The icon a folder takes in `color` (null: the default), keeping its symbol. */
export function coloredIcon(node: NodeRecord, color: string | null): string | null {
  const symbol = symbolOf(node) ?? { name: FOLDER_SYMBOL };
  // The folder symbol in its default colour is what a folder shows without any icon.
  if (color === null) return symbol.name === FOLDER_SYMBOL ? null : lucideIcon(symbol.name);
  return lucideIcon(symbol.name) + ':' + color;
}

/**
 * The colour choices of a folder's symbol, the current one checked: the default, the palette's named colours, then
 * the workspace's own colours (and the folder's, when no other icon uses it), and "Custom…".
 */
export function colorEntries(node: NodeRecord, customColors: readonly string[], to: { setIcon(icon: string | null): void; custom?: () => void }): MenuEntry[] {
  const current = symbolOf(node)?.color ?? null;
  const custom = [...new Set([...customColors, ...(current && isCustomColor(current) ? [current] : [])])];
  const choices = [null, ...Object.keys(ICON_COLORS), ...custom].map((color) => ({
    kind: 'checkbox' as const,
    key: 'color:' + (color ?? 'default'),
    label: color === null ? 'Default' : isCustomColor(color) ? color : color.charAt(0).toUpperCase() + color.slice(1),
    checked: current === color,
    onCheckedChange: () => to.setIcon(coloredIcon(node, color)),
  }));
  if (!to.custom) return choices;
  return [...choices, { kind: 'separator', key: 'color:separator' }, { key: 'color:custom', label: 'Custom…', onSelect: to.custom }];
}

/** The colours of one's own that icons in the tree use, in the order first met. */
export function customColorsOf(nodes: Iterable<Pick<NodeRecord, 'icon'>>): string[] {
  const found = new Set<string>();
  for (const node of nodes) {
    const icon = readIcon(node.icon);
    if (icon?.kind === 'lucide' && icon.color && isCustomColor(icon.color)) found.add(icon.color);
  }
  return [...found];
}

const pageMode = (state: NodeMenuState) => (state.surface === 'page' ? (state.shownMode ?? 'page') : (state.node.mode ?? 'page'));

export const NODE_MENU_ITEMS = {
  newPage: { label: () => 'New page', icon: <FilePlus size={14} />, run: (s, r) => void r.actions.newPage(s.node.id) },
  newPageInside: { label: () => 'New page inside', icon: <FilePlus size={14} />, run: (s, r) => void r.actions.newPage(s.node.id) },
  newCanvas: { label: () => 'New canvas', icon: <Shapes size={14} />, run: (s, r) => void r.actions.createCanvasUnder(s.node.id) },
  newCanvasInside: { label: () => 'New canvas inside', icon: <Shapes size={14} />, run: (s, r) => void r.actions.createCanvasUnder(s.node.id) },
  newDatabase: { label: () => 'New database', icon: <Table size={14} />, run: (s, r) => void r.actions.newDatabase(s.node.id) },
  newDatabaseInside: { label: () => 'New database inside', icon: <Table size={14} />, run: (s, r) => void r.actions.newDatabase(s.node.id) },
  newFolder: { label: () => 'New folder', icon: <FolderPlus size={14} />, run: (s, r) => void r.actions.newFolder(s.node.id) },
  openInNewTab: { label: () => 'Open in new tab', icon: <ExternalLink size={14} />, when: (s) => s.tabs, run: (s, r) => r.openInNewTab(s.node.id) },
  // A journal page is titled by its date, so there is nothing to rename.
  rename: { label: () => 'Rename', icon: <PenLine size={14} />, when: (s, r) => !!r.rename && !s.node.journalDate, run: (_, r) => r.rename?.() },
  fullWidth: {
    label: () => 'Full width',
    icon: <Maximize2 size={14} />,
    checked: (s) => s.node.fullWidth === true,
    run: (s, r) => r.actions.setFullWidth(s.node.id, s.node.fullWidth !== true),
  },
  mode: {
    label: (s) => (pageMode(s) === 'canvas' ? 'Open as page' : 'Open as canvas'),
    icon: <Shapes size={14} />,
    run: (s, r) => {
      const next = pageMode(s) === 'canvas' ? 'page' : 'canvas';
      if (s.surface === 'page' && r.showMode) return r.showMode(next);
      r.actions.setPageMode(s.node.id, next);
      r.actions.openNode(s.node.id);
    },
  },
  duplicate: { label: () => 'Duplicate', icon: <Copy size={14} />, run: (s, r) => void r.actions.duplicate(s.node.id) },
  saveAsTemplate: {
    label: () => 'Save as template',
    icon: <LayoutTemplate size={14} />,
    when: (s, r) => !s.node.encrypted && !!r.saveAsTemplate,
    run: (s, r) => r.saveAsTemplate?.(s.node.id),
  },
  favorite: {
    label: (s) => (s.favorite ? 'Remove from favorites' : 'Add to favorites'),
    icon: <Star size={14} />,
    viewerSafe: true,
    run: (s, r) => void r.actions.toggleFavorite(s.node.id),
  },
  pin: {
    label: (s) => (s.pinned ? 'Unpin from bottom bar' : 'Pin to bottom bar'),
    icon: <Pin size={14} />,
    viewerSafe: true,
    when: (s) => !s.mobile,
    run: (s, r) => void r.actions.togglePin(s.node.id),
  },
  inboxRole: {
    label: (s) => (s.inboxId === s.node.id ? 'Unset as Inbox' : 'Set as Inbox'),
    icon: <Inbox size={14} />,
    run: (s, r) => r.actions.setRole(s.inboxId === s.node.id ? null : s.node.id, 'inbox'),
  },
  archiveRole: {
    label: (s) => (s.archiveId === s.node.id ? 'Unset as Archive' : 'Set as Archive'),
    icon: <Archive size={14} />,
    run: (s, r) => r.actions.setRole(s.archiveId === s.node.id ? null : s.node.id, 'archive'),
  },
  color: {
    label: () => 'Color',
    icon: <Palette size={14} />,
    offReason: (s) => (symbolOf(s.node) === null ? 'Colors apply to symbol icons' : undefined),
    submenu: (s, r) =>
      colorEntries(s.node, s.customColors ?? [], {
        setIcon: (icon) => r.actions.setIcon(s.node.id, icon),
        custom: r.pickColor ? () => r.pickColor?.(s.node.id) : undefined,
      }),
  },
  moveTo: { label: () => 'Move to…', icon: <FolderInput size={14} />, run: (s, r) => r.move(s.node.id) },
  archive: {
    label: (s) => (s.node.archivedFrom !== undefined ? 'Unarchive' : 'Archive'),
    icon: <ArchiveRestore size={14} />,
    when: (s) => s.node.archivedFrom !== undefined || (s.archiveId !== null && s.archiveId !== s.node.id),
    run: (s, r) => (s.node.archivedFrom !== undefined ? r.actions.unarchive(s.node.id) : r.actions.archive(s.node.id)),
  },
  encryption: { label: () => 'Encrypt…', entry: (s, r) => r.cryptEntry?.(s.node.id) ?? null },
  copyLink: { label: () => 'Copy link', icon: <Link size={14} />, run: (s, r) => void r.actions.copyLink(s.node.id) },
  exportFolder: {
    label: () => 'Export folder',
    when: (_, r) => !!r.exportNode,
    run: (s, r) => r.exportNode?.({ kind: 'folder', folderId: s.node.id }),
  },
  exportCsv: {
    label: () => 'Export as CSV',
    when: (_, r) => !!r.exportNode,
    run: (s, r) => r.exportNode?.({ kind: 'database', databaseId: s.node.id, mode: 'csv' }),
  },
  exportMarkdownCsv: {
    label: () => 'Export as Markdown & CSV',
    when: (_, r) => !!r.exportNode,
    run: (s, r) => r.exportNode?.({ kind: 'database', databaseId: s.node.id, mode: 'bundle' }),
  },
  exportMarkdown: {
    label: () => 'Export as Markdown',
    when: (_, r) => !!r.exportNode,
    run: (s, r) => r.exportNode?.({ kind: 'page', pageId: s.node.id, includeChildren: false }),
  },
  trash: { label: () => 'Move to trash', icon: <Trash2 size={14} />, destructive: true, run: (s, r) => r.actions.trash(s.node.id) },
} satisfies Record<string, ItemDef>;

export type NodeMenuKey = keyof typeof NODE_MENU_ITEMS;

type Layout = (NodeMenuKey | '—')[];

/** Each kind's items in order; "—" is a separator. */
export const NODE_MENU_LAYOUTS: Record<'folder' | 'database' | 'pageSidebar' | 'pagePage', Layout> = {
  folder: ['newPage', 'newCanvas', 'newDatabase', 'newFolder', '—', 'favorite', 'pin', 'rename', 'inboxRole', 'archiveRole', 'color', 'moveTo', 'exportFolder', '—', 'trash'],
  database: ['rename', 'favorite', 'pin', '—', 'moveTo', 'archive', 'encryption', 'copyLink', 'exportCsv', 'exportMarkdownCsv', '—', 'trash'],
  pageSidebar: [
    'newPageInside', 'newCanvasInside', 'newDatabaseInside', 'openInNewTab', 'rename', 'mode', 'duplicate', 'saveAsTemplate', 'favorite', 'pin',
    '—', 'moveTo', 'archive', 'encryption', 'copyLink', 'exportMarkdown', '—', 'trash',
  ],
  pagePage: ['fullWidth', 'mode', 'saveAsTemplate', 'favorite', 'pin', '—', 'moveTo', 'archive', 'encryption', 'copyLink', 'exportMarkdown', '—', 'trash'],
};

function layoutOf(state: NodeMenuState): Layout {
  if (state.node.kind === 'folder') return NODE_MENU_LAYOUTS.folder;
  if (state.node.kind === 'database') return NODE_MENU_LAYOUTS.database;
  return state.surface === 'page' ? NODE_MENU_LAYOUTS.pagePage : NODE_MENU_LAYOUTS.pageSidebar;
}

/** Items a read-only workspace still allows: links, exports, personal lists for a viewer, the page's own view mode. */
function readOnlySafe(label: string, def: ItemDef, state: NodeMenuState): boolean {
  if (label === 'Copy link' || label === 'Open in new tab' || label.startsWith('Export')) return true;
  if (def.viewerSafe && state.readOnly === 'viewer') return true;
  return state.surface === 'page' && label.startsWith('Open as');
}

export interface NodeMenuLine {
  key: NodeMenuKey | 'separator';
  label?: string;
  disabledReason?: string;
  /** A line drawn as an entry built elsewhere. */
  entry?: MenuItemEntry;
}

/** The menu's lines for the state: items that apply and are built, separators only between shown groups. */
export function nodeMenuLines(state: NodeMenuState, run: NodeMenuRun): NodeMenuLine[] {
  const lines: NodeMenuLine[] = [];
  for (const key of layoutOf(state)) {
    if (key === '—') {
      if (lines.length > 0 && lines[lines.length - 1].key !== 'separator') lines.push({ key: 'separator' });
      continue;
    }
    const def: ItemDef = NODE_MENU_ITEMS[key];
    if (def.entry) {
      const entry = def.entry(state, run);
      if (entry) lines.push({ key, label: typeof entry.label === 'string' ? entry.label : def.label(state), disabledReason: entry.disabled ? entry.disabledReason : undefined, entry });
      continue;
    }
    if ((!def.run && !def.submenu) || (def.when && !def.when(state, run))) continue;
    const label = def.label(state);
    const line: NodeMenuLine = { key, label };
    if (state.readOnly && !readOnlySafe(label, def, state)) line.disabledReason = readOnlyNotice(state.readOnly);
    else if (def.offReason?.(state)) line.disabledReason = def.offReason(state);
    lines.push(line);
  }
  while (lines.length > 0 && lines[lines.length - 1].key === 'separator') lines.pop();
  return lines;
}

/** The lines as the component kit's menu entries. */
export function nodeMenuEntries(state: NodeMenuState, run: NodeMenuRun): MenuEntry[] {
  return nodeMenuLines(state, run).map((line, index): MenuEntry => {
    if (line.key === 'separator') return { kind: 'separator', key: 'separator:' + index };
    if (line.entry) return line.entry;
    const def: ItemDef = NODE_MENU_ITEMS[line.key];
    if (def.submenu) {
      const off = line.disabledReason !== undefined;
      return { kind: 'submenu', key: line.key, label: line.label, icon: def.icon, disabled: off, disabledReason: line.disabledReason, entries: off ? [] : def.submenu(state, run) };
    }
    if (def.checked) {
      return {
        kind: 'checkbox',
        key: line.key,
        label: line.label,
        checked: def.checked(state),
        disabled: line.disabledReason !== undefined,
        disabledReason: line.disabledReason,
        onCheckedChange: () => def.run?.(state, run),
      };
    }
    const icon = line.key === 'favorite' && state.favorite ? <StarOff size={14} /> : line.key === 'pin' && state.pinned ? <PinOff size={14} /> : def.icon;
    return {
      key: line.key,
      label: line.label,
      icon,
      destructive: def.destructive,
      disabled: line.disabledReason !== undefined,
      disabledReason: line.disabledReason,
      onSelect: () => def.run?.(state, run),
    };
  });
}
