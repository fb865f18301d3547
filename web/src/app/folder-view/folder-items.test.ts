// The listing rules of the workspace home and the folder view over a small tree written as one table.
import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { createNode, trashNode } from '../../documents/tree-changes';
import {
  cardColumns,
  cardRows,
  databaseRowCounts,
  filterItems,
  folderCounts,
  groupItems,
  itemPath,
  listedItems,
  sortItems,
  viewRows,
  workspaceItems,
  type Item,
} from './folder-items';

// id, kind, parent, title, created, updated, mode
type Row = [string, 'page' | 'folder' | 'database', string | null, string, number, number, ('canvas' | undefined)?];

const TREE: Row[] = [
  ['work', 'folder', null, 'Work', 10, 50],
  ['plans', 'folder', 'work', '', 11, 51],
  ['roadmap', 'page', 'plans', 'Roadmap', 12, 90],
  ['tasks', 'database', 'work', 'Tasks', 13, 40],
  ['row1', 'page', 'tasks', 'A row', 14, 95],
  ['sketch', 'page', 'work', 'sketch', 15, 60, 'canvas'],
  ['gone', 'page', 'work', 'Gone', 16, 99],
  ['note', 'page', null, 'Apple note', 17, 70],
  ['blank', 'page', null, '', 18, 70],
];

function tree(rows: Row[] = TREE): Y.Doc {
  const index = new Y.Doc();
  for (const [id, kind, parentId, title, createdAt, updatedAt, mode] of rows) createNode(index, { id, kind, parentId, title, createdAt, updatedAt, mode, userId: 'u' });
  if (rows.some(([id]) => id === 'gone')) trashNode(index, 'gone');
  return index;
}

const ids = (items: Item[]) => items.map((item) => item.node.id);

describe('which items a view lists', () => {
  const index = tree();
  const items = workspaceItems(index, 'en-US');

  it.each([
    ['all pages: every page, canvas and database, never folders, rows or trashed pages', null, ['roadmap', 'tasks', 'sketch', 'note', 'blank']],
    ['a folder: its direct children, subfolders included', 'work', ['plans', 'tasks', 'sketch']],
    ['a nested folder', 'plans', ['roadmap']],
  ])('%s', (_name, folder, expected) => {
    expect(ids(listedItems(items, folder)).sort()).toEqual([...expected].sort());
  });

  it('types each item, a canvas page as a canvas', () => {
    expect(Object.fromEntries(items.map((item) => [item.node.id, item.type]))).toMatchObject({ work: 'folder', tasks: 'database', sketch: 'canvas', note: 'page' });
  });

  it('counts a folder’s direct items, leaving out trashed pages', () => {
    const counts = folderCounts(items);
    expect(counts.get('work')).toBe(3);
    expect(counts.get('plans')).toBe(1);
    // A database's rows are not items, so it counts none.
    expect(counts.get('tasks') ?? 0).toBe(0);
  });

  it('counts a database’s rows apart from the items', () => {
    expect(databaseRowCounts(index).get('tasks')).toBe(1);
  });

  it('writes the path from the top, with "Untitled" for an empty folder title', () => {
    expect(itemPath(index, items.find((item) => item.node.id === 'roadmap')!.node)).toBe('Work / Untitled');
    expect(itemPath(index, items.find((item) => item.node.id === 'note')!.node)).toBe('');
  });
});

describe('filters and sorts', () => {
  const items = listedItems(workspaceItems(tree(), 'en-US'), null);

  it.each([
    ['title text, trimmed and in any case', { text: '  APP ', types: new Set<never>() }, ['note']],
    ['types', { text: '', types: new Set(['canvas', 'database'] as const) }, ['tasks', 'sketch']],
    ['both at once', { text: 's', types: new Set(['canvas'] as const) }, ['sketch']],
    ['the display title, so an untitled page matches "untitled"', { text: 'untitled', types: new Set<never>() }, ['blank']],
  ])('by %s', (_name, filter, expected) => {
    expect(ids(filterItems(items, filter)).sort()).toEqual([...expected].sort());
  });

  it.each([
    ['updated', ['roadmap', 'blank', 'note', 'sketch', 'tasks']],
    ['created', ['blank', 'note', 'sketch', 'tasks', 'roadmap']],
    ['title', ['note', 'roadmap', 'sketch', 'tasks', 'blank']],
  ] as const)('by %s, ties broken by id', (sort, expected) => {
    expect(ids(sortItems(items, sort, 'en-US'))).toEqual(expected);
  });
});

describe('groups', () => {
  // Sunday 27 December 2026, 15:00 local time.
  const now = new Date(2026, 11, 27, 15).getTime();
  const at = (month: number, day: number, hour = 12) => new Date(2026, month, day, hour).getTime();
  const dated: Row[] = [
    ['folder', 'folder', null, 'Folder', at(11, 27, 1), at(11, 27, 1)],
    ['today', 'page', null, 'Today', at(10, 1), at(11, 27, 0)],
    ['yesterday', 'page', null, 'Yesterday', at(11, 27, 9), at(11, 26, 23)],
    ['week', 'page', null, 'Week', at(11, 27, 9), at(11, 21, 0)],
    ['month', 'page', null, 'Month', at(11, 27, 9), at(11, 2)],
    ['earlier', 'page', null, 'Earlier', at(11, 27, 9), at(10, 30, 23)],
    ['db', 'database', null, 'Db', at(11, 27, 9), at(10, 1)],
  ];
  const items = sortItems(workspaceItems(tree(dated), 'en-US'), 'updated');
  const shape = (groups: ReturnType<typeof groupItems>) => groups.map((group) => [group.label, ids(group.items)]);

  it('without grouping puts folders first, each part in sort order', () => {
    expect(shape(groupItems(items, 'none', 'updated', now))).toEqual([[null, ['folder', 'today', 'yesterday', 'week', 'month', 'earlier', 'db']]]);
  });

  it('by type in a fixed order, leaving out empty groups', () => {
    expect(shape(groupItems(items, 'type', 'updated', now))).toEqual([
      ['Folders', ['folder']],
      ['Databases', ['db']],
      ['Pages', ['today', 'yesterday', 'week', 'month', 'earlier']],
    ]);
  });

  it('by date of the last update, each boundary at local midnight', () => {
    expect(shape(groupItems(items, 'date', 'updated', now))).toEqual([
      ['Today', ['folder', 'today']],
      ['Yesterday', ['yesterday']],
      ['This week', ['week']],
      ['This month', ['month']],
      ['Earlier', ['earlier', 'db']],
    ]);
  });

  it('by date of creation while sorting by creation', () => {
    const byCreation = sortItems(items, 'created');
    expect(shape(groupItems(byCreation, 'date', 'created', now))).toEqual([
      ['Today', ['db', 'earlier', 'month', 'week', 'yesterday', 'folder']],
      ['Earlier', ['today']],
    ]);
  });
});

describe('cards layout', () => {
  it.each([
    [1279, 3],
    [1280, 4],
    [1023, 2],
    [1024, 3],
    [400, 2],
  ])('a %i pixel window has %i columns', (width, columns) => {
    expect(cardColumns(width)).toBe(columns);
  });

  const item = (id: string, type: Item['type']): Item => ({ node: { id } as Item['node'], type, title: id });

  it('seven cards in four columns make rows of four and three', () => {
    const seven = 'abcdefg'.split('').map((id) => item(id, 'page'));
    expect(cardRows(seven, 4).map((row) => row.length)).toEqual([4, 3]);
  });

  it('never puts a folder and a page in one row', () => {
    const mixed = [item('f1', 'folder'), item('f2', 'folder'), item('p1', 'page'), item('d1', 'database')];
    expect(cardRows(mixed, 4).map((row) => row.map((card) => card.node.id))).toEqual([['f1', 'f2'], ['p1', 'd1']]);
  });

  it('draws a header with its count for every labelled group, none for the unlabelled one', () => {
    const rows = viewRows([{ label: 'Pages', items: [item('a', 'page'), item('b', 'page')] }], 'list', 4);
    expect(rows.map((row) => row.kind)).toEqual(['header', 'item', 'item']);
    expect(rows[0]).toMatchObject({ label: 'Pages', count: 2 });
    expect(viewRows([{ label: null, items: [item('f', 'folder'), item('a', 'page')] }], 'cards', 4).map((row) => row.kind === 'cards' && row.folders)).toEqual([true, false]);
  });
});
