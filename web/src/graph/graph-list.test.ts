import { describe, expect, it } from 'vitest';
import { graphNode } from './testing/graph-node';
import { DEFAULT_LIST_SORT, nextListSort, sortGraphList, type ListColumn, type ListSort } from './graph-list';

const node = (id: string, title: string, folder: string, linksIn: number, linksOut: number) => graphNode(id, { title, folder, linksIn, linksOut });

const nodes = [node('1', 'beta', 'Inbox', 2, 0), node('2', 'Alpha', '', 2, 5), node('3', 'gamma', 'Areas', 7, 1), node('0', 'Alpha', 'Inbox', 0, 1)];

describe('sortGraphList', () => {
  it.each<[ListSort, string[]]>([
    [DEFAULT_LIST_SORT, ['3', '2', '1', '0']],
    [{ column: 'linksIn', descending: false }, ['0', '2', '1', '3']],
    [{ column: 'linksOut', descending: true }, ['2', '0', '3', '1']],
    [{ column: 'title', descending: false }, ['0', '2', '1', '3']],
    [{ column: 'title', descending: true }, ['3', '1', '0', '2']],
    [{ column: 'folder', descending: false }, ['2', '3', '0', '1']],
  ])('sorts by %o, ties by title then id', (sort, expected) => {
    expect(sortGraphList(nodes, sort).map((n) => n.id)).toEqual(expected);
  });
});

describe('nextListSort', () => {
  it.each<[ListColumn, boolean]>([
    ['title', false],
    ['folder', false],
    ['linksIn', true],
    ['linksOut', true],
  ])('starts %s with descending %s and reverses on a second click', (column, descending) => {
    const first = nextListSort({ column: column === 'title' ? 'folder' : 'title', descending: true }, column);
    expect(first).toEqual({ column, descending });
    expect(nextListSort(first, column)).toEqual({ column, descending: !descending });
  });
});
