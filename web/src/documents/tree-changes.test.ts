import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { nodesMap, settingsMap } from '../model/node-record';
import { buildTree, outline, renderTree } from './testing/tree-fixture';
import {
  archiveNode,
  createNode,
  deleteNodes,
  moveNode,
  renameNode,
  restoreNode,
  setEncrypted,
  setFolderRole,
  setNodeCover,
  setNodeIcon,
  setNodeMode,
  setReviewed,
  setWorkspaceInfo,
  trashNode,
  unarchiveNode,
  setFullWidth,
} from './tree-changes';
import { TreeCycleError, TreeKindError } from './tree-errors';
import {
  ancestors,
  descendants,
  getNode,
  isInTrash,
  isRow,
  listChildPages,
  listChildren,
  listTrash,
  readSettings,
} from './tree-queries';

const SAMPLE = `
  folder A
    folder B
      folder C
      page P
    page Q
  database D
    page R
  page S
`;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1000);
});
afterEach(() => vi.useRealTimers());

describe('rule errors', () => {
  const cases: [string, (doc: Y.Doc) => unknown, string | (new () => Error)][] = [
    ['moving a folder into its own grandchild', (d) => moveNode(d, 'A', { parentId: 'C' }), TreeCycleError],
    ['moving a folder into itself', (d) => moveNode(d, 'A', { parentId: 'A' }), TreeCycleError],
    ['moving a folder next to itself', (d) => moveNode(d, 'B', { parentId: 'A', before: 'B' }), 'Cannot position a node relative to itself'],
    ['moving after a node of another parent', (d) => moveNode(d, 'S', { parentId: 'A', after: 'P' }), 'Sibling P is not a child of A'],
    ['moving before a node not at the root', (d) => moveNode(d, 'S', { parentId: null, before: 'P' }), 'Sibling P is not a child of the root'],
    ['moving an unknown node', (d) => moveNode(d, 'nope', { parentId: null }), 'Unknown node: nope'],
    ['moving under an unknown parent', (d) => moveNode(d, 'S', { parentId: 'nope' }), 'Unknown node: nope'],
    ['moving a folder into a database', (d) => moveNode(d, 'B', { parentId: 'D' }), TreeKindError],
    ['creating a folder inside a database', (d) => createNode(d, { kind: 'folder', parentId: 'D', userId: 'u' }), TreeKindError],
    ['creating a database inside a database', (d) => createNode(d, { kind: 'database', parentId: 'D', userId: 'u' }), TreeKindError],
    ['creating an existing id', (d) => createNode(d, { id: 'S', kind: 'page', parentId: null, userId: 'u' }), 'Node already exists: S'],
    ['creating under an unknown parent', (d) => createNode(d, { kind: 'page', parentId: 'nope', userId: 'u' }), 'Unknown node: nope'],
    ['creating after a stranger', (d) => createNode(d, { kind: 'page', parentId: 'A', after: 'S', userId: 'u' }), 'Sibling S is not a child of A'],
    ['creating a journal page of no real day', (d) => createNode(d, { kind: 'page', parentId: null, journalDate: '2025-02-30', userId: 'u' }), 'Invalid journal date: 2025-02-30'],
    ['creating with a cover of an unknown kind', (d) => createNode(d, { kind: 'page', parentId: null, userId: 'u', cover: { kind: 'video' as 'url', value: 'x', positionY: 1 } }), 'Invalid cover kind: video'],
    ['setting an empty cover', (d) => setNodeCover(d, 'S', { kind: 'url', value: '', positionY: 1 }), 'Cover value is empty'],
    ['setting a cover below the top', (d) => setNodeCover(d, 'S', { kind: 'url', value: 'https://e.com/c.png', positionY: -1 }), 'Cover positionY must be between 0 and 100'],
    ['setting a cover at NaN', (d) => setNodeCover(d, 'S', { kind: 'blob', value: 'blob:' + 'a'.repeat(64), positionY: NaN }), 'Cover positionY must be between 0 and 100'],
    ['setting a link cover that is not https', (d) => setNodeCover(d, 'S', { kind: 'url', value: 'http://e.com/c.png', positionY: 50 }), 'A link cover must be an https address'],
    ['setting a link cover that is CSS text', (d) => setNodeCover(d, 'S', { kind: 'url', value: 'x); background:url(https://e)', positionY: 50 }), 'A link cover must be an https address'],
    ['setting a blob cover of 63 hex digits', (d) => setNodeCover(d, 'S', { kind: 'blob', value: 'blob:' + 'a'.repeat(63), positionY: 50 }), 'A blob cover must be a blob reference'],
    ['renaming an unknown node', (d) => renameNode(d, 'nope', 'x'), 'Unknown node: nope'],
    ['trashing an unknown node', (d) => trashNode(d, 'nope'), 'Unknown node: nope'],
    ['encrypting a list with an unknown node', (d) => setEncrypted(d, ['S', 'nope'], true), 'Unknown node: nope'],
    ['deleting an unknown node', (d) => deleteNodes(d, 'nope'), 'Unknown node: nope'],
    ['archiving without an archive folder', (d) => archiveNode(d, 'S'), 'No archive folder is set'],
    ['giving a page a folder role', (d) => setFolderRole(d, 'inbox', 'S'), 'Not a folder: S'],
  ];

  it.each(cases)('refuses %s and changes nothing', (_, change, expected) => {
    const doc = buildTree(SAMPLE);
    const before = Y.encodeStateVector(doc);
    expect(() => change(doc)).toThrow(expected as string);
    if (typeof expected !== 'string') expect(() => change(doc)).toThrow(new expected().message);
    expect(Y.encodeStateVector(doc)).toEqual(before);
  });

  it('refuses a parent in the trash, for moves and for new nodes', () => {
    const doc = buildTree(SAMPLE);
    trashNode(doc, 'B');
    expect(() => moveNode(doc, 'S', { parentId: 'C' })).toThrow('Parent is in the trash: C');
    expect(() => createNode(doc, { kind: 'page', parentId: 'B', userId: 'u' })).toThrow('Parent is in the trash: B');
    expect(createNode(doc, { kind: 'page', parentId: 'B', userId: 'u', trashedAt: 5 }).trashedAt).toBe(5);
  });
});

describe('creating', () => {
  it('fills in the record and its defaults', () => {
    const doc = new Y.Doc();
    const record = createNode(doc, { id: 'n1', kind: 'page', title: '  Hello ', parentId: null, userId: 'u1' });
    expect(record).toEqual({
      id: 'n1',
      kind: 'page',
      title: 'Hello',
      parentId: null,
      order: 'a0',
      movedAt: 1000,
      origin: { by: 'user', reviewed: true },
      createdAt: 1000,
      createdBy: 'u1',
      updatedAt: 1000,
    });
    expect([...nodesMap(doc).get('n1')!.keys()].sort()).toEqual(
      ['createdAt', 'createdBy', 'kind', 'movedAt', 'order', 'parentId', 'title', 'updatedAt'].sort(),
    );
  });

  it('reads a node stored with nothing but its id as the default record', () => {
    const doc = new Y.Doc();
    nodesMap(doc).set('bare', new Y.Map());
    expect(getNode(doc, 'bare')).toEqual({
      id: 'bare',
      kind: 'page',
      title: '',
      parentId: null,
      order: '',
      movedAt: 0,
      origin: { by: 'user', reviewed: true },
      createdAt: 0,
      createdBy: '',
      updatedAt: 0,
    });
  });

  it('puts a page in a database as a row', () => {
    const doc = buildTree(SAMPLE);
    createNode(doc, { id: 'R2', kind: 'page', parentId: 'D', userId: 'u' });
    expect(isRow(doc, 'R2')).toBe(true);
    expect(isRow(doc, 'Q')).toBe(false);
    expect(isRow(doc, 'D')).toBe(false);
  });

  it('places a node at the end, or right after a sibling', () => {
    const doc = buildTree(SAMPLE);
    createNode(doc, { id: 'T', kind: 'page', parentId: null, userId: 'u' });
    createNode(doc, { id: 'U', kind: 'page', parentId: null, after: 'A', userId: 'u' });
    expect(listChildren(doc, null).map((r) => r.id)).toEqual(['A', 'U', 'D', 'S', 'T']);
  });

  it('keeps an agent origin and only that', () => {
    const doc = new Y.Doc();
    const ai = createNode(doc, { kind: 'page', parentId: null, userId: 'u', origin: { by: 'ai', reviewed: false, model: 'm' } });
    const user = createNode(doc, { kind: 'page', parentId: null, userId: 'u', origin: { by: 'user', reviewed: true } });
    expect(ai.origin).toEqual({ by: 'ai', reviewed: false, model: 'm' });
    expect(nodesMap(doc).get(user.id)!.has('origin')).toBe(false);
    expect(setReviewed(doc, ai.id, false)).toBe(false);
    expect(setReviewed(doc, ai.id, true)).toBe(true);
    expect(getNode(doc, ai.id)!.origin).toEqual({ by: 'ai', reviewed: true, model: 'm' });
    expect(setReviewed(doc, user.id, false)).toBe(false);
  });

  it('writes every change as one transaction with origin "local"', () => {
    const doc = buildTree(SAMPLE);
    const origins: unknown[] = [];
    doc.on('afterTransaction', (transaction: Y.Transaction) => origins.push(transaction.origin));
    trashNode(doc, 'A');
    moveNode(doc, 'S', { parentId: 'D' });
    expect(origins).toEqual(['local', 'local']);
  });
});

describe('moving', () => {
  it('moves into a new parent, between the neighbours there', () => {
    const doc = buildTree(SAMPLE);
    moveNode(doc, 'S', { parentId: 'A', before: 'Q' });
    moveNode(doc, 'C', { parentId: 'A', after: 'Q' });
    vi.setSystemTime(2000);
    moveNode(doc, 'R', { parentId: null });
    expect(renderTree(doc)).toBe(
      outline(`
        folder A
          folder B
            page P
          page S
          page Q
          folder C
        database D
        page R
      `),
    );
    expect(getNode(doc, 'R')).toMatchObject({ movedAt: 2000, updatedAt: 2000, parentId: null });
  });

  it('gives a node moved between two siblings with the same key a key after the first', () => {
    const doc = new Y.Doc();
    for (const id of ['x', 'y', 'm']) createNode(doc, { id, kind: 'page', parentId: null, order: 'a5', userId: 'u' });
    nodesMap(doc).get('m')!.set('order', 'b0');
    moveNode(doc, 'm', { parentId: null, after: 'x' });
    const order = getNode(doc, 'm')!.order;
    expect(order > 'a5').toBe(true);
    expect(listChildren(doc, null)[0].id).toBe('x');
  });

  it('moves among siblings that never had an order key', () => {
    const doc = new Y.Doc();
    for (const id of ['x', 'y', 'z']) createNode(doc, { id, kind: 'page', parentId: null, order: '', userId: 'u' });
    moveNode(doc, 'x', { parentId: null, after: 'z' });
    expect(listChildren(doc, null).map((r) => r.id)).toEqual(['y', 'z', 'x']);
  });
});

describe('trash and restore', () => {
  it('restoring a folder brings back what was trashed with it, not a page trashed on its own before', () => {
    const doc = buildTree(SAMPLE);
    trashNode(doc, 'P');
    vi.setSystemTime(2000);
    trashNode(doc, 'A');
    expect(getNode(doc, 'B')).toMatchObject({ trashedAt: 2000, trashedWith: 'A' });
    expect(getNode(doc, 'P')).toMatchObject({ trashedAt: 1000 });
    expect(getNode(doc, 'P')!.trashedWith).toBeUndefined();
    expect(listTrash(doc).map((r) => r.id)).toEqual(['A', 'P']);
    restoreNode(doc, 'A');
    expect(renderTree(doc)).toBe(
      outline(`
        folder A
          folder B
            folder C
          page Q
        database D
          page R
        page S
      `),
    );
    expect(listTrash(doc).map((r) => r.id)).toEqual(['P']);
  });

  it('restoring a page whose parent was deleted puts it at the end of the root', () => {
    const doc = buildTree(SAMPLE);
    trashNode(doc, 'Q');
    nodesMap(doc).delete('A');
    restoreNode(doc, 'Q');
    expect(listChildren(doc, null).map((r) => r.id)).toEqual(['D', 'S', 'Q']);
  });

  it('restoring a node whose parent is still in the trash puts it at the root with its own group', () => {
    const doc = buildTree(SAMPLE);
    trashNode(doc, 'A');
    restoreNode(doc, 'B');
    expect(getNode(doc, 'B')!.parentId).toBeNull();
    expect(listChildren(doc, 'B').map((r) => r.id)).toEqual(['C', 'P']);
    expect(isInTrash(doc, 'Q')).toBe(true);
    expect(listTrash(doc).map((r) => r.id)).toEqual(['A']);
  });

  it('trashing twice keeps the first time, and restoring a live node does nothing', () => {
    const doc = buildTree(SAMPLE);
    trashNode(doc, 'S');
    vi.setSystemTime(5000);
    trashNode(doc, 'S');
    expect(getNode(doc, 'S')!.trashedAt).toBe(1000);
    const before = Y.encodeStateVector(doc);
    restoreNode(doc, 'A');
    expect(Y.encodeStateVector(doc)).toEqual(before);
  });

  it('lists a node as in the trash when an ancestor is', () => {
    const doc = buildTree(SAMPLE);
    nodesMap(doc).get('A')!.set('trashedAt', 1);
    expect(isInTrash(doc, 'C')).toBe(true);
    expect(isInTrash(doc, 'S')).toBe(false);
  });

  it('lists a node whose trashing node is back or gone as trashed on its own', () => {
    const doc = buildTree(SAMPLE);
    trashNode(doc, 'A');
    nodesMap(doc).get('A')!.delete('trashedAt');
    // Same time for all four, so sibling order decides: keys first (B and C hold "a0", P and Q "a1"), then ids.
    expect(listTrash(doc).map((r) => r.id)).toEqual(['B', 'C', 'P', 'Q']);
  });
});

describe('deleting', () => {
  it('removes the node with everything below it and reports the documents to delete', () => {
    const doc = buildTree(SAMPLE);
    createNode(doc, { id: 'DB2', kind: 'database', parentId: 'C', userId: 'u' });
    const removed = deleteNodes(doc, 'A');
    expect(removed.pageIds.sort()).toEqual(['P', 'Q']);
    expect(removed.databaseIds).toEqual(['DB2']);
    expect(renderTree(doc)).toBe(outline(`
      database D
        page R
      page S
    `));
  });

  it('deleting the Inbox folder clears the inbox role', () => {
    const doc = buildTree(SAMPLE);
    setFolderRole(doc, 'inbox', 'B');
    setFolderRole(doc, 'archive', 'A');
    deleteNodes(doc, 'B');
    expect(readSettings(doc)).toEqual({ name: '', archiveFolderId: 'A' });
  });
});

describe('archive', () => {
  it('moves a node into the archive folder and back to where it was', () => {
    const doc = buildTree(SAMPLE + '  folder Archive\n');
    setFolderRole(doc, 'archive', 'Archive');
    archiveNode(doc, 'Q');
    archiveNode(doc, 'S');
    expect(getNode(doc, 'Q')!.archivedFrom).toBe('A');
    expect(getNode(doc, 'S')!.archivedFrom).toBeNull();
    expect(listChildren(doc, 'Archive').map((r) => r.id)).toEqual(['Q', 'S']);
    unarchiveNode(doc, 'Q');
    unarchiveNode(doc, 'S');
    expect(getNode(doc, 'Q')).toMatchObject({ parentId: 'A' });
    expect(getNode(doc, 'S')).toMatchObject({ parentId: null });
    expect(getNode(doc, 'Q')!.archivedFrom).toBeUndefined();
  });

  it('unarchives to the root when the former parent is in the trash', () => {
    const doc = buildTree(SAMPLE + '  folder Archive\n');
    setFolderRole(doc, 'archive', 'Archive');
    archiveNode(doc, 'P');
    trashNode(doc, 'B');
    unarchiveNode(doc, 'P');
    expect(getNode(doc, 'P')!.parentId).toBeNull();
  });
});

describe('fields and settings', () => {
  it('sets and clears the optional fields, stamping updatedAt', () => {
    const doc = buildTree(SAMPLE);
    vi.setSystemTime(3000);
    setNodeIcon(doc, 'S', 'lucide:star');
    setNodeMode(doc, 'S', 'canvas');
    setFullWidth(doc, 'S', true);
    setNodeCover(doc, 'S', { kind: 'gallery', value: 'g1', positionY: 40 });
    setEncrypted(doc, ['S', 'Q'], true);
    renameNode(doc, 'S', '  New  ');
    expect(getNode(doc, 'S')).toMatchObject({
      title: 'New',
      icon: 'lucide:star',
      mode: 'canvas',
      fullWidth: true,
      cover: { kind: 'gallery', value: 'g1', positionY: 40 },
      encrypted: true,
      updatedAt: 3000,
    });
    setNodeIcon(doc, 'S', null);
    setNodeMode(doc, 'S', null);
    setFullWidth(doc, 'S', false);
    setNodeCover(doc, 'S', null);
    setEncrypted(doc, ['S'], false);
    expect([...nodesMap(doc).get('S')!.keys()]).not.toEqual(expect.arrayContaining(['icon']));
    for (const key of ['icon', 'mode', 'fullWidth', 'cover', 'encrypted']) {
      expect(nodesMap(doc).get('S')!.has(key)).toBe(false);
    }
  });

  it('sets the workspace name and sets or clears its icon', () => {
    const doc = new Y.Doc();
    setWorkspaceInfo(doc, { name: 'Notes', icon: '📒' });
    expect(readSettings(doc)).toEqual({ name: 'Notes', icon: '📒' });
    setWorkspaceInfo(doc, { icon: null });
    expect(readSettings(doc)).toEqual({ name: 'Notes' });
    setWorkspaceInfo(doc, {});
    expect(settingsMap(doc).get('name')).toBe('Notes');
  });
});

describe('queries', () => {
  it('walks ancestors from the root down, stopping at a loop', () => {
    const doc = buildTree(SAMPLE);
    expect(ancestors(doc, 'C').map((r) => r.id)).toEqual(['A', 'B', 'C']);
    nodesMap(doc).get('A')!.set('parentId', 'C');
    expect(ancestors(doc, 'C').map((r) => r.id)).toEqual(['A', 'B', 'C']);
    expect(ancestors(doc, 'nope')).toEqual([]);
  });

  it('lists descendants breadth first, trashed ones included', () => {
    const doc = buildTree(SAMPLE);
    trashNode(doc, 'C');
    expect(descendants(doc, 'A').map((r) => r.id)).toEqual(['B', 'Q', 'C', 'P']);
  });

  it('lists only the child pages, and hides journal pages at the root', () => {
    const doc = buildTree(SAMPLE);
    createNode(doc, { id: 'J', kind: 'page', parentId: null, journalDate: '2025-01-02', userId: 'u' });
    expect(listChildPages(doc, 'A').map((r) => r.id)).toEqual(['Q']);
    expect(listChildren(doc, null).map((r) => r.id)).toEqual(['A', 'D', 'S']);
  });
});
