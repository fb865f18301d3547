import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { nodesMap, settingsMap } from './node-record';
import { buildTree, outline, renderTree } from './testing/tree-fixture';
import { setFolderRole, trashNode } from './tree-changes';
import { repairTree, repairTreeIds } from './tree-repair';
import { treeIndex } from './tree-index';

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
    expect(origins.at(-1)).toBe('repair');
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
