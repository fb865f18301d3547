import { describe, expect, it, vi } from 'vitest';
import type { NodeRecord } from '../../model/node-record';
import type { TreeActions } from '../tree-actions/tree-actions';
import { readOnlyNotice } from '../../workspaces/read-only';
import { colorEntries, customColorsOf, nodeMenuEntries, nodeMenuLines, type NodeMenuRun, type NodeMenuState } from './node-menu';

function node(kind: NodeRecord['kind'], extra: Partial<NodeRecord> = {}): NodeRecord {
  return { id: 'n', kind, parentId: null, title: 'N', ...extra } as NodeRecord;
}

function state(extra: Partial<NodeMenuState>): NodeMenuState {
  return { node: node('page'), surface: 'sidebar', readOnly: null, mobile: false, favorite: false, pinned: false, inboxId: null, archiveId: 'A', row: false, tabs: true, ...extra };
}

const run = (): NodeMenuRun => ({ actions: {} as TreeActions, rename: () => {}, move: () => {}, openInNewTab: () => {} });

/** The menu as text: labels, "—" for separators, "(off)" after an item disabled with a reason. */
const shown = (s: NodeMenuState, r: NodeMenuRun = run()) =>
  nodeMenuLines(s, r).map((line) => (line.key === 'separator' ? '—' : line.label + (line.disabledReason ? ' (off)' : '')));

const PAGE = ['New page inside', 'New canvas inside', 'New database inside', 'Open in new tab', 'Rename', 'Open as canvas', 'Duplicate', 'Add to favorites', 'Pin to bottom bar', '—', 'Move to…', 'Archive', 'Copy link', '—', 'Move to trash'];

describe('node menu entries', () => {
  it.each<[string, Partial<NodeMenuState>, string[], 'no rename'?]>([
    ['a page in the sidebar', {}, PAGE],
    ['a favourite, pinned canvas page', { node: node('page', { mode: 'canvas' }), favorite: true, pinned: true }, PAGE.map((l) => ({ 'Open as canvas': 'Open as page', 'Add to favorites': 'Remove from favorites', 'Pin to bottom bar': 'Unpin from bottom bar' })[l] ?? l)],
    ['a journal page (titled by its date)', { node: node('page', { journalDate: '2026-03-01' }) }, PAGE.filter((l) => l !== 'Rename')],
    ['a row page of a database', { node: node('page', { parentId: 'db' }), row: true }, PAGE],
    ['an archived page', { node: node('page', { archivedFrom: null }) }, PAGE.map((l) => (l === 'Archive' ? 'Unarchive' : l))],
    ['a page without an Archive folder, on the mobile layout, in the desktop host', { archiveId: null, mobile: true, tabs: false }, PAGE.filter((l) => !['Archive', 'Pin to bottom bar', 'Open in new tab'].includes(l))],
    ['a page on its own screen', { surface: 'page' }, ['Full width', 'Open as canvas', 'Add to favorites', 'Pin to bottom bar', '—', 'Move to…', 'Archive', 'Copy link', '—', 'Move to trash']],
    ['a folder', { node: node('folder') }, ['New page', 'New canvas', 'New database', 'New folder', '—', 'Add to favorites', 'Pin to bottom bar', 'Rename', 'Set as Inbox', 'Set as Archive', 'Color', 'Move to…', '—', 'Move to trash']],
    ['the Inbox folder', { node: node('folder', { id: 'I' }), inboxId: 'I' }, ['New page', 'New canvas', 'New database', 'New folder', '—', 'Add to favorites', 'Pin to bottom bar', 'Rename', 'Unset as Inbox', 'Set as Archive', 'Color', 'Move to…', '—', 'Move to trash']],
    ['the Archive folder', { node: node('folder', { id: 'A' }) }, ['New page', 'New canvas', 'New database', 'New folder', '—', 'Add to favorites', 'Pin to bottom bar', 'Rename', 'Set as Inbox', 'Unset as Archive', 'Color', 'Move to…', '—', 'Move to trash']],
    ['a database', { node: node('database') }, ['Rename', 'Add to favorites', 'Pin to bottom bar', '—', 'Move to…', 'Archive', 'Copy link', '—', 'Move to trash']],
    ['a database where nothing renames in place', { node: node('database') }, ['Add to favorites', 'Pin to bottom bar', '—', 'Move to…', 'Archive', 'Copy link', '—', 'Move to trash'], 'no rename'],
    [
      'a page for a viewer',
      { readOnly: 'viewer' },
      ['New page inside (off)', 'New canvas inside (off)', 'New database inside (off)', 'Open in new tab', 'Rename (off)', 'Open as canvas (off)', 'Duplicate (off)', 'Add to favorites', 'Pin to bottom bar', '—', 'Move to… (off)', 'Archive (off)', 'Copy link', '—', 'Move to trash (off)'],
    ],
    [
      'a page on its own screen after removal from the workspace',
      { surface: 'page', readOnly: 'removed' },
      ['Full width (off)', 'Open as canvas', 'Add to favorites (off)', 'Pin to bottom bar (off)', '—', 'Move to… (off)', 'Archive (off)', 'Copy link', '—', 'Move to trash (off)'],
    ],
  ])('%s', (_, extra, expected, noRename) => {
    const r = run();
    if (noRename) r.rename = undefined;
    expect(shown(state(extra), r)).toEqual(expected);
  });

  it('a disabled item carries the read-only reason and each item runs its own action', () => {
    const actions = { duplicate: vi.fn(), trash: vi.fn(), toggleFavorite: vi.fn(), setPageMode: vi.fn(), openNode: vi.fn() };
    const r = { ...run(), actions: actions as unknown as TreeActions, move: vi.fn() };
    const entries = nodeMenuEntries(state({}), r);
    const pick = (label: string) => entries.find((e) => 'label' in e && e.label === label) as { onSelect(): void };
    for (const label of ['Duplicate', 'Move to trash', 'Add to favorites', 'Move to…', 'Open as canvas']) pick(label).onSelect();
    expect(actions.duplicate).toHaveBeenCalledWith('n');
    expect(actions.trash).toHaveBeenCalledWith('n');
    expect(actions.toggleFavorite).toHaveBeenCalledWith('n');
    expect(r.move).toHaveBeenCalledWith('n');
    expect(actions.setPageMode).toHaveBeenCalledWith('n', 'canvas');
    expect(actions.openNode).toHaveBeenCalledWith('n');
    const removed = nodeMenuEntries(state({ readOnly: 'removed' }), r).find((e) => 'label' in e && e.label === 'Duplicate');
    expect(removed).toMatchObject({ disabled: true, disabledReason: 'You no longer have access to this workspace' });
  });

  it.each([
    ['a page', node('page'), 'Export as Markdown', { kind: 'page', pageId: 'n', includeChildren: false }],
    ['a folder', node('folder'), 'Export folder', { kind: 'folder', folderId: 'n' }],
    ['a database as CSV', node('database'), 'Export as CSV', { kind: 'database', databaseId: 'n', mode: 'csv' }],
    ['a database with its row pages', node('database'), 'Export as Markdown & CSV', { kind: 'database', databaseId: 'n', mode: 'bundle' }],
  ])('%s exports through "%s", also read-only', (_, target, label, scope) => {
    const exportNode = vi.fn();
    const lines = nodeMenuLines(state({ node: target, readOnly: 'viewer' }), { ...run(), exportNode });
    expect(lines.find((line) => line.label === label)).toEqual({ key: expect.any(String), label });
    const entry = nodeMenuEntries(state({ node: target }), { ...run(), exportNode }).find((e) => 'label' in e && e.label === label) as { onSelect(): void };
    entry.onSelect();
    expect(exportNode).toHaveBeenCalledWith(scope);
  });

  it('"Full width" on the page\'s own menu is a toggle showing the page\'s width and flipping it', () => {
    const setFullWidth = vi.fn();
    const r = { ...run(), actions: { setFullWidth } as unknown as TreeActions };
    const toggle = (fullWidth?: boolean) =>
      nodeMenuEntries(state({ surface: 'page', node: node('page', fullWidth ? { fullWidth } : {}) }), r).find((e) => e.key === 'fullWidth') as {
        kind: string;
        checked: boolean;
        onCheckedChange(on: boolean): void;
      };
    expect(toggle()).toMatchObject({ kind: 'checkbox', checked: false });
    toggle().onCheckedChange(true);
    expect(toggle(true)).toMatchObject({ kind: 'checkbox', checked: true });
    toggle(true).onCheckedChange(false);
    expect(setFullWidth.mock.calls).toEqual([['n', true], ['n', false]]);
  });

  describe('the encryption entry', () => {
    const crypt = (label: string, extra: { disabled?: boolean; disabledReason?: string } = {}) => ({ label, onSelect: vi.fn(), ...extra });

    it.each<[string, Partial<NodeMenuState>, string[]]>([
      ['a page in the sidebar', {}, ['Move to…', 'Archive', 'Encrypt page…', 'Copy link']],
      ['a page on its own screen', { surface: 'page' }, ['Move to…', 'Archive', 'Encrypt page…', 'Copy link']],
      ['a database', { node: node('database') }, ['Move to…', 'Archive', 'Encrypt page…', 'Copy link']],
    ])('sits between the archive item and "Copy link" for %s', (_, extra, around) => {
      const labels = shown(state(extra), { ...run(), cryptEntry: () => crypt('Encrypt page…') });
      const at = labels.indexOf('Encrypt page…');
      expect(labels.slice(at - 2, at + 2)).toEqual(around);
    });

    it('is left out where encryption is not offered, and never asked for a folder', () => {
      const cryptEntry = vi.fn(() => null);
      expect(shown(state({}), { ...run(), cryptEntry })).toEqual(PAGE);
      const folderEntry = vi.fn(() => crypt('Encrypt page…'));
      expect(shown(state({ node: node('folder') }), { ...run(), cryptEntry: folderEntry })).not.toContain('Encrypt page…');
      expect(folderEntry).not.toHaveBeenCalled();
    });

    it('keeps its own reason in a read-only workspace and is drawn as given', () => {
      const entry = crypt('Decrypt page…', { disabled: true, disabledReason: 'Only members can change encryption.' });
      const r = { ...run(), cryptEntry: vi.fn(() => entry) };
      expect(shown(state({ readOnly: 'viewer' }), r)).toContain('Decrypt page… (off)');
      expect(nodeMenuLines(state({ readOnly: 'viewer' }), r).find((line) => line.key === 'encryption')?.disabledReason).toBe('Only members can change encryption.');
      expect(nodeMenuEntries(state({}), r)).toContain(entry);
      expect(r.cryptEntry).toHaveBeenCalledWith('n');
    });
  });

  describe('"Save as template"', () => {
    const saving = () => ({ ...run(), saveAsTemplate: vi.fn() });

    it.each<[string, Partial<NodeMenuState>, string | null]>([
      ['a page in the sidebar, after "Duplicate"', {}, 'Duplicate'],
      ['a page on its own screen, after the mode item', { surface: 'page' }, 'Open as canvas'],
      ['an encrypted page', { node: node('page', { encrypted: true }) }, null],
      ['a row page of a database (a template of its database)', { node: node('page', { parentId: 'db' }), row: true }, 'Duplicate'],
      ['a database', { node: node('database') }, null],
    ])('%s', (_, extra, after) => {
      const labels = shown(state(extra), saving());
      if (after === null) expect(labels).not.toContain('Save as template');
      else expect(labels[labels.indexOf('Save as template') - 1]).toBe(after);
    });

    it('saves the page, and is disabled for a viewer', () => {
      const r = saving();
      (nodeMenuEntries(state({}), r).find((e) => e.key === 'saveAsTemplate') as { onSelect(): void }).onSelect();
      expect(r.saveAsTemplate).toHaveBeenCalledWith('n');
      expect(shown(state({ readOnly: 'viewer' }), r)).toContain('Save as template (off)');
    });
  });

  describe('a folder\'s colour', () => {
    const colors = (icon?: string, custom: string[] = []) => {
      const setIcon = vi.fn();
      const entries = colorEntries(node('folder', icon ? { icon } : {}), custom, { setIcon }) as { label: string; checked: boolean; onCheckedChange(on: boolean): void }[];
      return { setIcon, entries, checked: entries.filter((entry) => entry.checked).map((entry) => entry.label), pick: (label: string) => entries.find((entry) => entry.label === label)!.onCheckedChange(true) };
    };

    it('offers the default and the palette\'s colours, the current one checked', () => {
      expect(colors().entries.map((entry) => entry.label)).toEqual(['Default', 'Gray', 'Brown', 'Orange', 'Yellow', 'Green', 'Blue', 'Purple', 'Pink', 'Red']);
      expect(colors().checked).toEqual(['Default']);
      expect(colors('lucide:star:green').checked).toEqual(['Green']);
    });

    it('adds the workspace\'s own colours and the folder\'s, then "Custom…" where a dialog can pick one', () => {
      expect(colors('lucide:star:#aa0000', ['#00ff00']).entries.slice(10).map((entry) => [entry.label, entry.checked])).toEqual([['#00ff00', false], ['#aa0000', true]]);
      expect(colors('lucide:star:#00ff00', ['#00ff00']).entries.slice(10).map((entry) => entry.label)).toEqual(['#00ff00']);
      const custom = vi.fn();
      const entries = colorEntries(node('folder'), [], { setIcon: vi.fn(), custom });
      expect(entries.slice(-2)).toMatchObject([{ kind: 'separator' }, { label: 'Custom…' }]);
      (entries.at(-1) as { onSelect(): void }).onSelect();
      expect(custom).toHaveBeenCalled();
    });

    it('finds the colours of one\'s own that the tree\'s icons use, once each', () => {
      expect(customColorsOf([{ icon: 'lucide:star:#aa0000' }, { icon: 'lucide:star:red' }, { icon: '🌱' }, {}, { icon: 'lucide:folder:#aa0000' }, { icon: 'lucide:inbox:#0000ff' }])).toEqual(['#aa0000', '#0000ff']);
    });

    it.each<[string, string | undefined, string, string | null]>([
      ['a custom colour', 'lucide:star', '#00ff00', 'lucide:star:#00ff00'],
      ['a folder without an icon takes the folder symbol in the colour', undefined, 'Blue', 'lucide:folder:blue'],
      ['a symbol keeps its shape in the new colour', 'lucide:star:green', 'Red', 'lucide:star:red'],
      ['the default on the folder symbol removes the icon', 'lucide:folder:blue', 'Default', null],
      ['the default on another symbol keeps the symbol', 'lucide:star:green', 'Default', 'lucide:star'],
    ])('%s', (_, icon, label, stored) => {
      const c = colors(icon, ['#00ff00']);
      c.pick(label);
      expect(c.setIcon).toHaveBeenCalledWith(stored);
    });

    it.each<[string, Partial<NodeMenuState>, string | undefined]>([
      ['an emoji icon', { node: node('folder', { icon: '🌱' }) }, 'Colors apply to symbol icons'],
      ['a symbol icon', { node: node('folder', { icon: 'lucide:star' }) }, undefined],
      ['a read-only workspace', { node: node('folder'), readOnly: 'viewer' }, readOnlyNotice('viewer')],
    ])('is a submenu, off for %s with its reason', (_, extra, reason) => {
      const entry = nodeMenuEntries(state(extra), run()).find((e) => e.key === 'color') as { kind: string; disabled: boolean; disabledReason?: string; entries: unknown[] };
      expect(entry).toMatchObject({ kind: 'submenu', disabled: reason !== undefined, disabledReason: reason });
      expect(entry.entries.length > 0).toBe(reason === undefined);
    });
  });
});
