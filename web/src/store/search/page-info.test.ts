import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { allPageInfos, descendantsOf, pageInfoOf } from './page-info';

/** An index document from `id: parent` pairs; a leading "!" trashes the node, "folder:" makes it a folder. */
function tree(nodes: Record<string, string | null>, archiveFolderId?: string): Y.Doc {
  const doc = new Y.Doc();
  const map = doc.getMap<Y.Map<unknown>>('nodes');
  for (const [key, parentId] of Object.entries(nodes)) {
    const trashed = key.startsWith('!');
    const [kind, id] = key.replace('!', '').includes(':') ? key.replace('!', '').split(':') : ['page', key.replace('!', '')];
    const node = new Y.Map<unknown>();
    map.set(id, node);
    node.set('kind', kind);
    node.set('title', id.toUpperCase());
    if (parentId !== null) node.set('parentId', parentId);
    if (trashed) node.set('trashedAt', 1);
  }
  if (archiveFolderId) doc.getMap('settings').set('archiveFolderId', archiveFolderId);
  return doc;
}

const flags = (doc: Y.Doc) =>
  Object.fromEntries([...allPageInfos(doc)].map(([id, info]) => [id, `${info.trashed ? 'T' : '-'}${info.archived ? 'A' : '-'}`]));

describe('PageInfo', () => {
  it('inherits trash from any ancestor and archive from a parent that is the archive folder', () => {
    const doc = tree({ '!folder:f': null, a: 'f', b: 'a', 'folder:arc': null, c: 'arc', d: 'c', e: null }, 'arc');
    expect(flags(doc)).toEqual({ a: 'T-', b: 'T-', c: '-A', d: '-A', e: '--' });
  });

  it('ends the walk in a cycle, every member seeing the whole cycle', () => {
    const doc = tree({ a: 'b', '!b': 'c', c: 'a', d: 'a', e: 'missing' });
    expect(flags(doc)).toEqual({ a: 'T-', b: 'T-', c: 'T-', d: 'T-', e: '--' });
  });

  it('lists only page nodes, as the tree reads kinds, with title and updatedAt defaults', () => {
    const doc = tree({ 'folder:f': null, 'database:db': null, row: 'db', 'whiteboard:w': null });
    doc.getMap<Y.Map<unknown>>('nodes').get('row')!.delete('title');
    expect([...allPageInfos(doc)]).toEqual([
      ['row', { title: '', trashed: false, archived: false, updatedAt: 0 }],
      ['w', { title: 'W', trashed: false, archived: false, updatedAt: 0 }],
    ]);
  });

  it('does not count a trashedAt that is not a number as trashed', () => {
    const doc = tree({ a: null });
    doc.getMap<Y.Map<unknown>>('nodes').get('a')!.set('trashedAt', 'yesterday');
    expect(flags(doc)).toEqual({ a: '--' });
  });

  it('gives the same info for every node whether worked out for all or for one (seeded random trees)', () => {
    let state = 7;
    const next = (n: number) => {
      state = (Math.imul(state, 1103515245) + 12345) >>> 0;
      return state % n;
    };
    for (let round = 0; round < 50; round++) {
      const nodes: Record<string, string | null> = {};
      const count = 2 + next(12);
      for (let i = 0; i < count; i++) {
        const key = `${next(4) === 0 ? '!' : ''}${next(3) === 0 ? 'folder:' : ''}n${i}`;
        nodes[key] = next(5) === 0 ? null : `n${next(count + 1)}`;
      }
      const doc = tree(nodes, next(2) === 0 ? `n${next(count)}` : undefined);
      for (const [id, info] of allPageInfos(doc)) expect(pageInfoOf(doc, id), `round ${round}, ${id}`).toEqual(info);
    }
  });

  it('finds every descendant once, also through a cycle', () => {
    const doc = tree({ a: null, b: 'a', c: 'b', d: 'c', x: 'y', y: 'x' });
    expect([...descendantsOf(doc, ['b'])].sort()).toEqual(['c', 'd']);
    expect([...descendantsOf(doc, ['x'])].sort()).toEqual(['x', 'y']);
  });
});
