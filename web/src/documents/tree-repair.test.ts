import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { nodesMap, settingsMap } from '../model/node-record';
import { buildTree, outline, renderTree } from './testing/tree-fixture';
import { setFolderRole, trashNode } from './tree-changes';
import { repairTree, repairTreeIds } from './tree-repair';
import { ORIGIN_REPAIR } from './origins';
import { treeIndex } from './tree-index';
import { seededRandom } from '../testing/random';

function setParent(doc: Y.Doc, id: string, parentId: string | null, movedAt?: number) {
  const map = nodesMap(doc).get(id)!;
  map.set('parentId', parentId);
  if (movedAt !== undefined) map.set('movedAt', movedAt);
}

const repairs = [
  ['full', (doc: Y.Doc) => repairTree(doc)],
  ['incremental', (doc: Y.Doc, ids: string[]) => repairTreeIds(doc, ids)],
] as const;

describe.each(repairs)('%s repair', (_, repair) => {
  it('cuts a two-node cycle at the node moved later', () => {
    const doc = buildTree(`
      folder A
      folder B
    `);
    doc.transact(() => {
      setParent(doc, 'A', 'B', 20);
      setParent(doc, 'B', 'A', 10);
    });
    expect(repair(doc, ['A', 'B'])).toEqual({ danglingMoved: [], cyclesBroken: ['A'], rolesCleared: [] });
    expect(renderTree(doc)).toBe(outline(`
      folder A
        folder B
    `));
  });

  it('breaks a tie of move times at the larger id', () => {
    const doc = buildTree(`
      folder A
      folder B
      folder C
    `);
    doc.transact(() => {
      setParent(doc, 'A', 'C', 5);
      setParent(doc, 'B', 'A', 5);
      setParent(doc, 'C', 'B', 5);
    });
    expect(repair(doc, ['A']).cyclesBroken).toEqual(['C']);
  });

  it('moves a node whose parent is gone to the root, and records the transaction as "repair"', () => {
    const doc = buildTree(`
      folder A
        page P
        page Q
    `);
    const origins: unknown[] = [];
    doc.on('afterTransaction', (t: Y.Transaction) => origins.push(t.origin));
    nodesMap(doc).delete('A');
    expect(repair(doc, ['A']).danglingMoved).toEqual(['P', 'Q']);
    expect(renderTree(doc)).toBe(outline(`
      page P
      page Q
    `));
    expect(origins.at(-1)).toBe(ORIGIN_REPAIR);
  });

  it('clears the inbox role of a folder that was trashed', () => {
    const doc = buildTree(`
      folder Inbox
    `);
    setFolderRole(doc, 'inbox', 'Inbox');
    trashNode(doc, 'Inbox');
    expect(repair(doc, ['Inbox']).rolesCleared).toEqual(['inboxFolderId']);
    expect(settingsMap(doc).has('inboxFolderId')).toBe(false);
  });

  it('changes nothing in a sound tree', () => {
    const doc = buildTree(`
      folder A
        page P
    `);
    const before = Y.encodeStateVector(doc);
    expect(repair(doc, ['A', 'P'])).toEqual({ danglingMoved: [], cyclesBroken: [], rolesCleared: [] });
    expect(Y.encodeStateVector(doc)).toEqual(before);
  });
});

describe('repairs across replicas', () => {
  it('fixes a cycle made by two devices each moving one folder into the other', () => {
    const a = buildTree(`
      folder X
      folder Y
    `);
    const b = new Y.Doc();
    Y.applyUpdate(b, Y.encodeStateAsUpdate(a));
    setParent(a, 'X', 'Y', 100);
    setParent(b, 'Y', 'X', 200);
    Y.applyUpdate(a, Y.encodeStateAsUpdate(b));
    Y.applyUpdate(b, Y.encodeStateAsUpdate(a));
    treeIndex(a);
    expect(repairTree(a).cyclesBroken).toEqual(['Y']);
    expect(repairTree(b).cyclesBroken).toEqual(['Y']);
    expect(renderTree(a)).toBe(renderTree(b));
  });
});

describe('repair of random damaged trees', () => {
  /** Every node reaches the root through existing parents without meeting itself. */
  function isSound(doc: Y.Doc): boolean {
    const nodes = nodesMap(doc);
    for (const id of nodes.keys()) {
      const seen = new Set<string>();
      let at: string | null = id;
      while (at !== null) {
        if (seen.has(at) || !nodes.has(at)) return false;
        seen.add(at);
        const parent: unknown = nodes.get(at)!.get('parentId');
        at = typeof parent === 'string' ? parent : null;
      }
    }
    return true;
  }

  it.each([1, 2, 3, 4, 5, 6, 7, 8])('leaves a sound tree, the same on every replica (seed %i)', (seed) => {
    const random = seededRandom(seed);
    const ids = Array.from({ length: 30 }, (_, i) => 'n' + i);
    const doc = new Y.Doc();
    doc.transact(() => {
      for (const id of ids) {
        const map = new Y.Map<unknown>();
        const roll = random.next();
        map.set('parentId', roll < 0.2 ? null : roll < 0.3 ? 'missing' + random.int(3) : random.pick(ids));
        map.set('movedAt', random.int(5));
        nodesMap(doc).set(id, map);
      }
    });
    const copy = new Y.Doc();
    Y.applyUpdate(copy, Y.encodeStateAsUpdate(doc));
    const first = repairTree(doc);
    expect(isSound(doc)).toBe(true);
    expect(repairTree(copy)).toEqual(first);
    expect(nodesMap(copy).toJSON()).toEqual(nodesMap(doc).toJSON());
    expect(repairTree(doc)).toEqual({ danglingMoved: [], cyclesBroken: [], rolesCleared: [] });
  });

  it.each([1, 2, 3, 4])('repairing only the changed ids also leaves a sound tree (seed %i)', (seed) => {
    const random = seededRandom(seed);
    const doc = buildTree(`
      folder A
        folder B
          folder C
      folder D
        folder E
      folder F
    `);
    const ids = ['A', 'B', 'C', 'D', 'E', 'F'];
    const changed = new Set<string>();
    doc.transact(() => {
      for (let i = 0; i < 4; i++) {
        const id = random.pick(ids);
        changed.add(id);
        if (random.next() < 0.2) nodesMap(doc).delete(id);
        else nodesMap(doc).get(id)?.set('parentId', random.pick(ids));
      }
    });
    repairTreeIds(doc, changed);
    expect(isSound(doc)).toBe(true);
  });
});
