import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { nodesMap } from '../model/node-record';
import { compareByOrder } from './order-keys';
import { seededRandom } from '../testing/random';
import { createNode, deleteNodes, moveNode, restoreNode, trashNode } from './tree-changes';
import { ROOT_KEY, TreeIndex, treeIndex } from './tree-index';

/** Parent -> child ids in sibling order, computed from the nodes map alone. */
function fromScratch(doc: Y.Doc): Map<string, string[]> {
  const lists = new Map<string, { id: string; order: string }[]>();
  for (const [id, map] of nodesMap(doc)) {
    const parentId = map.get('parentId');
    const key = typeof parentId === 'string' ? parentId : ROOT_KEY;
    const order = map.get('order');
    lists.set(key, [...(lists.get(key) ?? []), { id, order: typeof order === 'string' ? order : '' }]);
  }
  return new Map(
    [...lists].map(([key, items]) => [
      key,
      items.sort((a, b) => compareByOrder(a.order, a.id, b.order, b.id)).map((item) => item.id),
    ]),
  );
}

function indexed(index: TreeIndex, keys: Iterable<string>): Map<string, string[]> {
  const result = new Map<string, string[]>();
  for (const key of keys) {
    const ids = index.children(key === ROOT_KEY ? null : key).map((entry) => entry.id);
    if (ids.length) result.set(key, ids);
  }
  return result;
}

function randomEdit(doc: Y.Doc, random: ReturnType<typeof seededRandom>, replica: string, counter: { n: number }) {
  const ids = [...nodesMap(doc).keys()];
  const some = () => (ids.length ? random.pick(ids) : null);
  const kinds = ['page', 'folder', 'database'] as const;
  try {
    switch (random.int(7)) {
      case 0:
      case 1: {
        const id = replica + counter.n++;
        createNode(doc, { id, kind: random.pick(kinds), parentId: random.next() < 0.3 ? null : some(), userId: replica });
        break;
      }
      case 2: {
        const id = some();
        if (!id) break;
        const parentId = random.next() < 0.3 ? null : some();
        const siblings = treeIndex(doc).children(parentId);
        const anchor = siblings.length && random.next() < 0.5 ? random.pick(siblings).id : undefined;
        moveNode(doc, id, random.next() < 0.5 ? { parentId, after: anchor } : { parentId, before: anchor });
        break;
      }
      case 3:
        if (some()) trashNode(doc, some()!);
        break;
      case 4:
        if (some()) restoreNode(doc, some()!);
        break;
      case 5:
        if (some() && random.next() < 0.3) deleteNodes(doc, some()!);
        break;
      case 6: {
        // A raw write as another client could make it: equal keys and parents the rules would refuse.
        const id = some();
        if (!id) break;
        doc.transact(() => {
          const map = nodesMap(doc).get(id)!;
          if (random.next() < 0.5) map.set('order', random.pick(['', 'a0', 'a1', 'Zz', '!bad']));
          else map.set('parentId', random.next() < 0.2 ? 'gone' : some());
        }, 'local');
        break;
      }
    }
  } catch {
    // rule refusals are part of the game
  }
}

describe('TreeIndex', () => {
  it.each([1, 2, 3, 4, 5, 6, 7, 8])(
    'equals the lists recomputed from scratch after random edits of two replicas merged in random order (seed %i)',
    (seed) => {
      const random = seededRandom(seed);
      const docs = [new Y.Doc(), new Y.Doc()];
      const inbox: Uint8Array[][] = [[], []];
      docs.forEach((doc, i) => {
        treeIndex(doc);
        doc.on('update', (update: Uint8Array, origin: unknown) => {
          if (origin !== 'remote') inbox[1 - i].push(update);
        });
      });
      const counter = { n: 0 };
      for (let step = 0; step < 300; step++) {
        const i = random.int(2);
        randomEdit(docs[i], random, i === 0 ? 'a' : 'b', counter);
        if (random.next() < 0.2) {
          const target = random.int(2);
          const batch = random.shuffle(inbox[target].splice(0));
          for (const update of batch) Y.applyUpdate(docs[target], update, 'remote');
        }
      }
      for (const target of [0, 1]) {
        for (const update of random.shuffle(inbox[target].splice(0))) Y.applyUpdate(docs[target], update, 'remote');
      }
      for (const doc of docs) {
        const expected = fromScratch(doc);
        const keys = new Set([...expected.keys(), ROOT_KEY]);
        expect(indexed(treeIndex(doc), keys)).toEqual(expected);
        expect(indexed(new TreeIndex(doc), keys)).toEqual(expected);
        for (const [id, map] of nodesMap(doc)) {
          expect(treeIndex(doc).get(id)).toMatchObject({ trashed: typeof map.get('trashedAt') === 'number' });
        }
      }
      expect(fromScratch(docs[0])).toEqual(fromScratch(docs[1]));
    },
  );

  it('files a node under a missing parent and moves it when the parent arrives', () => {
    const doc = new Y.Doc();
    const index = treeIndex(doc);
    doc.transact(() => {
      const orphan = new Y.Map<unknown>();
      orphan.set('parentId', 'later');
      nodesMap(doc).set('orphan', orphan);
    });
    expect(index.children('later').map((e) => e.id)).toEqual(['orphan']);
    nodesMap(doc).get('orphan')!.set('parentId', null);
    expect(index.children('later')).toEqual([]);
    expect(index.children(null).map((e) => e.id)).toEqual(['orphan']);
  });
});
