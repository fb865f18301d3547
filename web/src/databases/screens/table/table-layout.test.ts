import { describe, expect, it } from 'vitest';
import type { RowGroup } from '../../groups';
import { dropAnchor, navigationRows, rowDragRefusal, storedWidth, tableItems, widthByKey } from './table-layout';

describe('column widths', () => {
  it.each([
    [50, 80],
    [80, 80],
    [123.6, 124],
    [300, 300],
  ])('a width dragged to %d is stored as %d', (dragged, stored) => {
    expect(storedWidth(dragged)).toBe(stored);
  });

  it.each<[number, string, boolean, number | null]>([
    [180, 'ArrowRight', false, 190],
    [180, 'ArrowLeft', true, 140],
    [85, 'ArrowLeft', false, 80],
    [180, 'Enter', false, null],
  ])('%d with %s (Shift %s) becomes %s', (width, key, shift, expected) => {
    expect(widthByKey(width, key, shift)).toBe(expected);
  });
});

describe('row drags', () => {
  it.each<[string, Parameters<typeof rowDragRefusal>[0], boolean, string | null]>([
    ['a plain view may reorder', {}, false, null],
    ['a read-only database may not', {}, true, 'Read-only'],
    ['a sorted view may not', { sorts: [{ propId: 'p', dir: 'asc' }] }, false, 'Remove sorts to reorder'],
    ['a grouped view may not', { groupBy: { propId: 'p' } }, false, 'Remove grouping to reorder'],
    ['an empty sort list is no sort', { sorts: [] }, false, null],
    ['read-only comes first', { sorts: [{ propId: 'p', dir: 'asc' }] }, true, 'Read-only'],
  ])('%s', (_name, view, readOnly, reason) => {
    expect(rowDragRefusal(view, readOnly)).toBe(reason);
  });

  it('drops after a target further down and before one further up', () => {
    expect(dropAnchor(['a', 'b', 'c'], 'a', 'c')).toEqual({ after: 'c' });
    expect(dropAnchor(['a', 'b', 'c'], 'c', 'a')).toEqual({ before: 'a' });
    expect(dropAnchor(['a', 'b', 'c'], 'b', 'b')).toBeNull();
  });
});

describe('the list of a grouped table', () => {
  const groups: RowGroup[] = [
    { key: 'ann', label: 'Ann', rowIds: ['r1', 'r2'] },
    { key: 'bob', label: 'Bob', rowIds: ['r2', 'r3'] },
  ];

  it('draws headers, their rows unless collapsed, and the footer', () => {
    const kinds = (collapsed: string[]) =>
      tableItems([], groups, new Set(collapsed)).map((item) => (item.kind === 'row' ? item.rowId : item.kind));
    expect(kinds([])).toEqual(['group', 'r1', 'r2', 'group', 'r2', 'r3', 'footer']);
    expect(kinds(['ann'])).toEqual(['group', 'group', 'r2', 'r3', 'footer']);
  });

  it('visits a row of two person groups once, at its first place', () => {
    expect(navigationRows(tableItems([], groups, new Set()))).toEqual(['r1', 'r2', 'r3']);
  });
});
