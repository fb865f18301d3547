import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { buildTree } from '../../documents/testing/tree-fixture';
import { createNode, trashNode } from '../../documents/tree-changes';
import { getNode } from '../../documents/tree-queries';
import { treeIndex } from '../../documents/tree-index';
import { flattenTree, siblingPlaces, type FlattenSource } from './flatten';
import { rows } from './testing/rows';

function source(doc: Y.Doc, expanded: string[]): FlattenSource {
  const index = treeIndex(doc);
  return {
    children: (parentId) => index.children(parentId),
    kind: (id) => getNode(doc, id)?.kind ?? 'page',
    isExpanded: (id) => expanded.includes(id),
  };
}

const outline = (doc: Y.Doc, expanded: string[], topLevelOnly = false) =>
  flattenTree(source(doc, expanded), topLevelOnly).map(
    (row) => '  '.repeat(row.depth) + row.id + (row.hasChildren ? (row.expanded ? ' -' : ' +') : '') + (row.leaf ? ' leaf' : ''),
  );

describe('flattening the page tree', () => {
  it('descends only into expanded rows and marks the others as closed', () => {
    const doc = buildTree(`
      folder A
        page A1
          page A1x
        page A2
      folder B
        page B1
    `);
    expect(outline(doc, ['A'])).toEqual(['A -', '  A1 +', '  A2', 'B +']);
    expect(outline(doc, ['A', 'A1', 'B'])).toEqual(['A -', '  A1 -', '    A1x', '  A2', 'B -', '  B1']);
  });

  it('leaves trashed nodes out, and a row whose only children are trashed has none', () => {
    const doc = buildTree(`
      folder A
        page Gone !trashed
      page B
    `);
    trashNode(doc, 'B');
    expect(outline(doc, ['A'])).toEqual(['A']);
  });

  it('leaves journal pages out at the top level but not below it', () => {
    const doc = buildTree(`
      folder A
    `);
    createNode(doc, { id: 'J1', kind: 'page', parentId: null, journalDate: '2026-01-02', userId: 'u1' });
    createNode(doc, { id: 'J2', kind: 'page', parentId: 'A', journalDate: '2026-01-03', userId: 'u1' });
    expect(outline(doc, ['A'])).toEqual(['A -', '  J2']);
  });

  it('never lists the rows of a database, which is a leaf', () => {
    const doc = buildTree(`
      database Tasks
        page Row1
        page Row2
    `);
    expect(outline(doc, ['Tasks'])).toEqual(['Tasks leaf']);
  });

  it('orders siblings by order key, then by id', () => {
    const doc = new Y.Doc();
    for (const [id, order] of [['c', 'a1'], ['b', 'a0'], ['a', 'a1'], ['d', 'Zz']] as const) {
      createNode(doc, { id, kind: 'page', parentId: null, order, userId: 'u1' });
    }
    expect(outline(doc, [])).toEqual(['d', 'b', 'a', 'c']);
  });

  it('shows only the top level on the rail', () => {
    const doc = buildTree(`
      folder A
        page A1
      page B
    `);
    expect(outline(doc, ['A'], true)).toEqual(['A', 'B']);
  });
});

describe('places among siblings', () => {
  it('counts each row among the rows of its own parent, across the rows of open children in between', () => {
    const list = rows(`
      folder A
        page A1
          page A1x
        page A2
      folder B
      page C
    `);
    const { position, count } = siblingPlaces(list);
    expect(list.map((row, i) => `${row.id} ${position[i]}/${count[i]}`)).toEqual(['A 1/3', 'A1 1/2', 'A1x 1/1', 'A2 2/2', 'B 2/3', 'C 3/3']);
  });
});
