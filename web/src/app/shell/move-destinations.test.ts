import { describe, expect, it } from 'vitest';
import { buildTree } from '../../documents/testing/tree-fixture';
import { createNode } from '../../documents/tree-changes';
import { filterDestinations, moveDestinations } from './move-destinations';

const doc = () => {
  const index = buildTree(`
    folder F
      folder Sub
        page Deep
      page Gone !trashed
    database D
      page Row
    page P
  `);
  createNode(index, { id: 'J', kind: 'page', parentId: 'F', journalDate: '2026-01-01', userId: 'u1' });
  return index;
};

const outline = (list: { id: string; depth: number }[]) => list.map((d) => '  '.repeat(d.depth) + d.id);

describe('move destinations', () => {
  it('never lists the moved folder or anything below it', () => {
    expect(outline(moveDestinations(doc(), 'Sub'))).toEqual(['F', 'P']);
  });

  it('lists databases, but not their rows, for a plain page', () => {
    expect(outline(moveDestinations(doc(), 'P'))).toEqual(['F', '  Sub', '    Deep', 'D']);
  });

  it('leaves databases out for a folder, and trashed and journal pages always', () => {
    expect(outline(moveDestinations(doc(), 'F'))).toEqual(['P']);
    expect(outline(moveDestinations(doc(), 'Deep'))).toEqual(['F', '  Sub', 'D', 'P']);
  });

  it('filters flat by title, with the path from the top', () => {
    const found = filterDestinations(moveDestinations(doc(), 'P'), '  DEE ');
    expect(found.map((d) => d.path)).toEqual(['F / Sub / Deep']);
  });
});
