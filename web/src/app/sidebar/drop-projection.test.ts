import { describe, expect, it } from 'vitest';
import { isNoopDrop, projectDrop, ROW_HEIGHT } from './drop-projection';
import { over, rows } from './testing/rows';

const tree = rows(`
  folder F
    page F1
    page F2
  page P
  database D
  page Q
`);
// Row indexes: F 0, F1 1, F2 2, P 3, D 4, Q 5.

describe('drop projection', () => {
  it.each([
    ['Q inside the folder', 'Q', over(0, 'inside'), 0, { parentId: 'F', depth: 1, lineIndex: null, insideId: 'F' }],
    ['Q inside a page', 'Q', over(3, 'inside'), 0, { parentId: 'P', depth: 1, lineIndex: null, insideId: 'P' }],
    ['P inside the database', 'P', over(4, 'inside'), 0, { parentId: 'D', depth: 1, lineIndex: null, insideId: 'D' }],
    ['Q before F1', 'Q', over(1, 'before'), 20, { parentId: 'F', depth: 1, lineIndex: 1, before: 'F1', insideId: null }],
    ['Q after F1, staying deep', 'Q', over(1, 'after'), 20, { parentId: 'F', depth: 1, lineIndex: 2, after: 'F1', insideId: null }],
    ['Q after F2 without travel goes up to the root', 'Q', over(2, 'after'), 0, { parentId: null, depth: 0, lineIndex: 3, after: 'F', insideId: null }],
    ['Q after F2 with travel stays in the folder', 'Q', over(2, 'after'), 20, { parentId: 'F', depth: 1, lineIndex: 3, after: 'F2', insideId: null }],
    ['Q before the first row', 'Q', over(0, 'before'), 0, { parentId: null, depth: 0, lineIndex: 0, before: 'F', insideId: null }],
    ['F1 to the root after P', 'F1', over(3, 'after'), -20, { parentId: null, depth: 0, lineIndex: 4, after: 'P', insideId: null }],
    ['below the last row counts as after it', 'F1', 40 * ROW_HEIGHT, -20, { parentId: null, depth: 0, lineIndex: 6, after: 'Q', insideId: null }],
  ])('%s', (_name, active, y, offsetX, expected) => {
    expect(projectDrop(tree, active, { y, offsetX })).toEqual(expected);
  });

  it.each([
    ['outside the tree', 'Q', { y: over(0, 'inside'), offsetX: 0, outside: true }],
    ['above the first row', 'Q', { y: -1, offsetX: 0 }],
    ['inside the dragged row itself', 'P', { y: over(3, 'inside'), offsetX: 0 }],
    ['between the dragged folder and its own children', 'F', { y: over(1, 'before'), offsetX: 20 }],
    ['onto a child of the dragged folder', 'F', { y: over(2, 'inside'), offsetX: 0 }],
    ['a folder inside a database', 'F', { y: over(4, 'inside'), offsetX: 0 }],
    ['an unknown dragged row', 'X', { y: over(0, 'inside'), offsetX: 0 }],
  ])('gives none %s', (_name, active, place) => {
    expect(projectDrop(tree, active, place)).toBeNull();
  });

  it('refuses a journal page inside a database', () => {
    const withJournal = rows(`
      database D
      page J journal
    `);
    expect(projectDrop(withJournal, 'J', { y: over(0, 'inside'), offsetX: 0 })).toBeNull();
  });

  it('nests under the last row 40 px to the right when it is open or childless, one level deeper at most', () => {
    const flat = rows(`
      page A
      page B
      page C
    `);
    expect(projectDrop(flat, 'A', { y: over(2, 'after'), offsetX: 40 })).toEqual({ parentId: 'C', depth: 1, lineIndex: 3, insideId: null });
  });

  it('keeps a closed row with children to siblings only', () => {
    const closed = rows(`
      page A
      folder B closed
    `);
    expect(projectDrop(closed, 'A', { y: over(1, 'after'), offsetX: 40 })).toEqual({ parentId: null, depth: 0, lineIndex: 2, after: 'B', insideId: null });
  });
});

describe('no-op drops', () => {
  it.each([
    ['back after the same previous sibling', 'F2', { parentId: 'F', after: 'F1' }, true],
    ['back before the same next sibling', 'F1', { parentId: 'F', before: 'F2' }, true],
    ['to the end where it is already last', 'F2', { parentId: 'F' }, true],
    ['to the end when it is not last', 'F1', { parentId: 'F' }, false],
    ['into another parent', 'F1', { parentId: null, after: 'P' }, false],
    ['after another sibling', 'P', { parentId: null, after: 'D' }, false],
  ])('%s: %s', (_name, active, drop, expected) => {
    expect(isNoopDrop(tree, active, drop)).toBe(expected);
  });
});
