import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { nodesMap, settingsMap } from '../../model/node-record';
import { ORIGIN_LOCAL } from '../../documents/origins';
import { buildTree, renderTree, outline } from '../../documents/testing/tree-fixture';
import { setEncrypted, setFullWidth, setNodeIcon } from '../../documents/tree-changes';
import { LOCKED_NEW_PAGE } from '../../documents/inherit-encryption';
import { getNode } from '../../documents/tree-queries';
import { isExpanded, listFavorites, listPins, toggleFavorite } from '../../documents/user-doc';
import { replacePageContent } from '../../editor/edits';
import { pageFragment, readPage } from '../../editor/schema';
import { doc, p, shape } from '../../editor/schema/test-notation';
import { createTreeActions, DELETE_FAILED, DUPLICATE_LOCKED, EMPTY_SLICE, MOVE_REFUSED, TRASH_EMPTIED, type Notice } from './tree-actions';
import { deleteNodes, trashNode } from '../../documents/tree-changes';
import { listTrash } from '../../documents/tree-queries';
import { readSnapshot } from '../../databases/snapshot';
import { readOnlyNotice, type ReadOnlyReason } from '../../workspaces/read-only';

function setup(tree: string, readOnly: ReadOnlyReason | null = null) {
  const index = buildTree(tree);
  const user = new Y.Doc();
  const pages = new Map<string, Y.Doc>();
  const undo = new Y.UndoManager([nodesMap(index), settingsMap(index)], { trackedOrigins: new Set([ORIGIN_LOCAL]) });
  const notices: (Notice & { run: () => void })[] = [];
  const visited: string[] = [];
  const renaming: string[] = [];
  const copied: string[] = [];
  const actionsDeps: Parameters<typeof createTreeActions>[0] = {
    workspaceId: 'w1',
    index,
    user,
    userId: 'u1',
    undo,
    readOnly,
    navigate: (path) => visited.push(path),
    notify: (notice, run) => notices.push({ ...notice, run }),
    openPageDoc: async (id) => {
      if (!pages.has(id)) pages.set(id, new Y.Doc());
      return { name: id, doc: pages.get(id)!, release() {} };
    },
    openDatabaseDoc: async (id) => {
      if (!pages.has(id)) pages.set(id, new Y.Doc());
      return { name: 'db:' + id, doc: pages.get(id)!, release() {} };
    },
    startRename: (id) => renaming.push(id),
    copyText: async (text) => {
      copied.push(text);
    },
    linkBase: () => 'https://notes.example',
  };
  const actions = createTreeActions(actionsDeps);
  return { index, user, pages, undo, actions, actionsDeps, notices, visited, renaming, copied };
}

const tree = `
  folder F
    page A
  page B
`;

describe('tree actions', () => {
  it('trashing answers "Moved to trash" and its Undo brings the node back', () => {
    const t = setup(tree);
    t.actions.trash('A');
    expect(renderTree(t.index)).toBe(outline('folder F\npage B'));
    expect(t.notices.at(-1)).toMatchObject({ message: 'Moved to trash', undo: true });
    t.notices.at(-1)!.run();
    expect(renderTree(t.index)).toBe(outline(tree));
  });

  it('keeps two quick changes as two undo steps', () => {
    const t = setup(tree);
    t.actions.rename('B', 'Renamed');
    t.actions.trash('A');
    t.undo.undo();
    expect(getNode(t.index, 'A')?.trashedAt).toBeUndefined();
    expect(getNode(t.index, 'B')?.title).toBe('Renamed');
  });

  it('does not write an unchanged title', () => {
    const t = setup(tree);
    t.actions.rename('B', ' B ');
    expect(t.undo.undoStack).toHaveLength(0);
  });

  it('asks the browser to keep its storage when a page or database is made', async () => {
    const t = setup(tree);
    let asked = 0;
    const actions = createTreeActions({ ...t.actionsDeps, askPersistence: () => void asked++ });
    await actions.newPage(null);
    await actions.newDatabase(null);
    expect(asked).toBe(2);
  });

  it('a new database is its node and a table document, made and undone as one step, then opened', async () => {
    const t = setup(tree);
    const id = (await t.actions.newDatabase('F'))!;
    expect(getNode(t.index, id)).toMatchObject({ kind: 'database', parentId: 'F' });
    const snapshot = readSnapshot(t.pages.get(id)!);
    expect(snapshot.views.map((view) => view.type)).toEqual(['table']);
    expect(snapshot.properties.filter((property) => property.type === 'title')).toHaveLength(1);
    expect(t.visited).toEqual(['/w/w1/d/' + id]);
    t.undo.undo();
    expect(getNode(t.index, id)).toBeUndefined();
  });

  it('a database made under a page has the view asked for and is not opened', async () => {
    const t = setup(tree);
    const id = (await t.actions.createDatabaseUnder('F', { title: 'Reading', viewType: 'kanban' }))!;
    expect(getNode(t.index, id)).toMatchObject({ kind: 'database', parentId: 'F', title: 'Reading' });
    expect(readSnapshot(t.pages.get(id)!).views.map((view) => view.type)).toEqual(['kanban']);
    expect(t.visited).toEqual([]);
  });

  it('a read-only workspace makes no database and shows why', async () => {
    const t = setup(tree, 'viewer');
    expect(await t.actions.newDatabase(null)).toBeNull();
    expect(t.pages.size).toBe(0);
    expect(t.notices.at(-1)?.message).toBe(readOnlyNotice('viewer'));
  });

  it('a new page goes into the Inbox folder when one is set, seeded, expanded and opened', async () => {
    const t = setup(tree);
    t.index.transact(() => settingsMap(t.index).set('inboxFolderId', 'F'), ORIGIN_LOCAL);
    const id = (await t.actions.newPage())!;
    expect(getNode(t.index, id)?.parentId).toBe('F');
    expect(isExpanded(t.user, 'F')).toBe(true);
    expect(pageFragment(t.pages.get(id)!).length).toBe(1);
    expect(t.visited).toEqual(['/w/w1/p/' + id]);
    const top = (await t.actions.newPage(null))!;
    expect(getNode(t.index, top)?.parentId).toBeNull();
  });

  it('a new folder at the root starts renaming in place', () => {
    const t = setup(tree);
    const id = t.actions.newFolder();
    expect(getNode(t.index, id!)).toMatchObject({ kind: 'folder', parentId: null });
    expect(t.renaming).toEqual([id]);
  });

  it.each([
    ['within the same parent', 'B', { parentId: null, before: 'F' }, 'Moved “B”'],
    ['into a folder', 'B', { parentId: 'F' }, 'Moved to “F”'],
    ['to the root', 'A', { parentId: null }, 'Moved to the workspace root'],
  ])('a drop move %s answers "%s" with Undo', (_name, id, place, message) => {
    const t = setup(tree);
    expect(t.actions.dropMove(id, place)).toBe(true);
    expect(t.notices.at(-1)).toMatchObject({ message, undo: true });
  });

  it.each<[string, string, { parentId: string | null; before?: string }, string[], { message: string; encrypt?: string }]>([
    ['a plain page into an encrypted page', 'B', { parentId: 'E' }, ['E'], { message: 'Moved to “E”. It isn\'t encrypted.', encrypt: 'B' }],
    ['a plain database into an encrypted page', 'D', { parentId: 'E' }, ['E'], { message: 'Moved to “E”. It isn\'t encrypted.', encrypt: 'D' }],
    ['an encrypted page into an encrypted page', 'B', { parentId: 'E' }, ['E', 'B'], { message: 'Moved to “E”' }],
    ['a plain page into a plain page', 'B', { parentId: 'E' }, [], { message: 'Moved to “E”' }],
    ['a plain page within an encrypted page', 'C', { parentId: 'E', before: 'A2' }, ['E'], { message: 'Moved “C”' }],
  ])('moving %s offers to encrypt it only where it would sit plain inside', (_, id, place, encrypted, notice) => {
    const t = setup('page E\n  page A2\n  page C\npage B\ndatabase D');
    setEncrypted(t.index, encrypted, true);
    expect(t.actions.dropMove(id, place)).toBe(true);
    const last = t.notices.at(-1)!;
    expect({ message: last.message, encrypt: last.encrypt }).toEqual({ message: notice.message, encrypt: notice.encrypt });
    expect(last.undo).toBe(true);
  });

  it('refuses a move into the node itself with "It can\'t be moved there"', () => {
    const t = setup(tree);
    expect(t.actions.moveTo('F', 'A')).toBe(false);
    expect(t.notices.at(-1)?.message).toBe(MOVE_REFUSED);
    expect(renderTree(t.index)).toBe(outline(tree));
  });

  it.each([
    ['viewer', 'You can view this workspace'],
    ['removed', 'You no longer have access to this workspace'],
    ['signed-out', 'These notes are read-only until you sign in'],
  ] as const)('a %s workspace shows "%s" instead of trashing', (reason, text) => {
    const t = setup(tree, reason);
    t.actions.trash('A');
    expect(getNode(t.index, 'A')?.trashedAt).toBeUndefined();
    expect(t.notices).toEqual([expect.objectContaining({ message: text })]);
  });

  it('restoring answers "Restored"', () => {
    const t = setup(tree);
    t.actions.trash('A');
    t.actions.restore('A');
    expect(t.notices.at(-1)?.message).toBe('Restored');
    expect(getNode(t.index, 'A')?.trashedAt).toBeUndefined();
  });

  it('duplicates a page right after itself with " (copy)", its icon, width and content, and opens it', async () => {
    const t = setup(tree);
    replacePageContent((await t.actionsDeps.openPageDoc('B')).doc, doc(p('first line'), p('second line')));
    setNodeIcon(t.index, 'B', 'emoji:🌱');
    setFullWidth(t.index, 'B', true);
    t.undo.clear();
    const copy = (await t.actions.duplicate('B'))!;
    expect(getNode(t.index, copy)).toMatchObject({ title: 'B (copy)', icon: 'emoji:🌱', fullWidth: true });
    expect(renderTree(t.index)).toBe(outline(`folder F\n  page A\npage B\npage ${copy}`));
    expect(shape(readPage(t.pages.get(copy)!))).toEqual(shape(doc(p('first line'), p('second line'))));
    expect(t.visited).toEqual([`/w/w1/p/${copy}`]);
  });

  it('undoes a duplicate in one step, the copy gone and the original as it was', async () => {
    const t = setup(tree);
    setNodeIcon(t.index, 'B', 'emoji:🌱');
    t.undo.clear();
    await t.actions.duplicate('B');
    t.undo.undo();
    expect(renderTree(t.index)).toBe(outline(tree));
    expect(getNode(t.index, 'B')?.icon).toBe('emoji:🌱');
    expect(t.undo.undoStack).toHaveLength(0);
  });

  it.each([
    ['locked', 'refused', false],
    ['open on this device', 'copied, encrypted', true],
  ])('duplicates an encrypted page while its keys are %s: %s', async (_, outcome, open) => {
    const t = setup(tree);
    setEncrypted(t.index, ['B'], true);
    t.actionsDeps.encryptedPagesOpen = () => open;
    const actions = createTreeActions(t.actionsDeps);
    const copy = await actions.duplicate('B');
    if (outcome === 'refused') {
      expect(copy).toBeNull();
      expect(renderTree(t.index)).toBe(outline(tree));
      expect(t.notices.at(-1)?.message).toBe(DUPLICATE_LOCKED);
    } else {
      expect(getNode(t.index, copy!)).toMatchObject({ title: 'B (copy)', encrypted: true });
    }
  });

  it('gives an untitled page an untitled copy', async () => {
    const t = setup('page U');
    nodesMap(t.index).get('U')!.set('title', '');
    const copy = (await t.actions.duplicate('U'))!;
    expect(getNode(t.index, copy)?.title).toBe('');
  });

  it('moves a favourite to a clamped index', () => {
    const t = setup(tree);
    for (const id of ['F', 'A', 'B']) toggleFavorite(t.user, id);
    t.actions.moveFavorite('F', 99);
    expect(listFavorites(t.user)).toEqual(['A', 'B', 'F']);
    t.actions.moveFavorite('B', -3);
    expect(listFavorites(t.user)).toEqual(['B', 'A', 'F']);
  });

  it('moves a favourite to an index of the list shown, where favourites in the trash are left out', () => {
    const t = setup(`
      page A
      page T !trashed
      page B
      page C
    `);
    for (const id of ['A', 'T', 'B', 'C']) toggleFavorite(t.user, id);
    // Shown: A, B, C. A dropped on C (index 2) goes last of the shown ones.
    t.actions.moveFavorite('A', 2);
    expect(listFavorites(t.user).filter((id) => id !== 'T')).toEqual(['B', 'C', 'A']);
    t.actions.moveFavorite('A', 0);
    expect(listFavorites(t.user).filter((id) => id !== 'T')).toEqual(['A', 'B', 'C']);
  });

  it.each([
    ['a viewer', 'viewer', ['B', 'A']],
    ['a removed member', 'removed', ['A', 'B']],
    ['a signed-out person', 'signed-out', ['A', 'B']],
  ] as const)('lets %s reorder favourites only when personal changes are allowed', (_name, reason, order) => {
    const t = setup(tree, reason);
    for (const id of ['A', 'B']) toggleFavorite(t.user, id);
    t.actions.moveFavorite('B', 0);
    expect(listFavorites(t.user)).toEqual(order);
    expect(t.notices.map((notice) => notice.message)).toEqual(reason === 'viewer' ? [] : [readOnlyNotice(reason)]);
  });

  it.each([
    ['a viewer', 'viewer', true],
    ['a removed member', 'removed', false],
    ['a signed-out person', 'signed-out', false],
    ['an editor', null, true],
  ] as const)('lets %s favourite and pin a node only when personal changes are allowed', (_name, reason, allowed) => {
    const t = setup(tree, reason);
    expect(t.actions.toggleFavorite('A')).toBe(allowed ? true : null);
    expect(t.actions.togglePin('B')).toBe(allowed ? true : null);
    expect([listFavorites(t.user), listPins(t.user)]).toEqual(allowed ? [['A'], ['B']] : [[], []]);
    expect(t.actions.togglePin('B')).toBe(allowed ? false : null);
    expect(listPins(t.user)).toEqual([]);
  });

  it('sets and clears the Inbox role and the full width as undo steps, and Ctrl+Z\'s undo takes back the last one', () => {
    const t = setup(tree);
    t.actions.setRole('F', 'inbox');
    t.actions.setFullWidth('A', true);
    expect(getNode(t.index, 'A')?.fullWidth).toBe(true);
    t.actions.undoLast();
    expect(getNode(t.index, 'A')?.fullWidth).toBeFalsy();
    expect(settingsMap(t.index).get('inboxFolderId')).toBe('F');
    t.actions.setRole(null, 'inbox');
    expect(settingsMap(t.index).get('inboxFolderId') ?? null).toBe(null);
  });

  it.each([
    ['its parent is present', () => {}, 'F'],
    ['its parent is in the trash', (t: ReturnType<typeof setup>) => trashNode(t.index, 'F'), null],
    // Gone as when another device deleted the folder alone, leaving the page pointing at it.
    ['its parent is gone', (t: ReturnType<typeof setup>) => nodesMap(t.index).delete('F'), null],
  ] as const)('restores a page to its place when %s, else to the root', (_name, arrange, parent) => {
    const t = setup(tree);
    t.actions.trash('A');
    arrange(t);
    t.actions.restore('A');
    expect(getNode(t.index, 'A')).toMatchObject({ parentId: parent });
    expect(getNode(t.index, 'A')?.trashedAt).toBeUndefined();
  });

  it('deletes for good through the purge, clears the undo history, and says so when the purge fails', async () => {
    const t = setup(tree);
    const purged: string[][] = [];
    let fail = false;
    const actions = createTreeActions({
      ...t.actionsDeps,
      purge: async (ids) => {
        if (fail) throw new Error('disk full');
        purged.push(ids);
        for (const id of ids) deleteNodes(t.index, id);
      },
    });
    actions.trash('A');
    expect(await actions.deleteForever('A')).toBe(true);
    expect(purged).toEqual([['A']]);
    expect(t.undo.undoStack).toHaveLength(0);
    actions.trash('B');
    fail = true;
    expect(await actions.deleteForever('B')).toBe(false);
    expect(t.notices.at(-1)?.message).toBe(DELETE_FAILED);
    expect(listTrash(t.index).map((n) => n.id)).toEqual(['B']);
  });

  it('empties a large trash in slices with its progress, one notice, and nothing left to undo', async () => {
    const many = Array.from({ length: EMPTY_SLICE * 2 + 3 }, (_, i) => 'page P' + i).join('\n');
    const t = setup(many);
    const actions = createTreeActions({ ...t.actionsDeps, purge: async (ids) => ids.forEach((id) => deleteNodes(t.index, id)) });
    for (let i = 0; i < EMPTY_SLICE * 2 + 3; i++) actions.trash('P' + i);
    const before = t.notices.length;
    const progress: number[] = [];
    expect(await actions.emptyTrash((done) => progress.push(done))).toBe(true);
    expect(progress).toEqual([EMPTY_SLICE, EMPTY_SLICE * 2, EMPTY_SLICE * 2 + 3]);
    expect(renderTree(t.index)).toBe('');
    expect(t.notices.slice(before).map((n) => n.message)).toEqual([TRASH_EMPTIED]);
    expect(t.undo.undoStack).toHaveLength(0);
  });

  it('refuses to delete for good in a read-only workspace', async () => {
    const t = setup(tree, 'viewer');
    trashNode(t.index, 'A');
    const actions = createTreeActions({ ...t.actionsDeps, purge: async () => { throw new Error('must not run'); } });
    expect(await actions.deleteForever('A')).toBe(false);
    expect(await actions.emptyTrash()).toBe(false);
    expect(t.notices.map((n) => n.message)).toEqual([readOnlyNotice('viewer'), readOnlyNotice('viewer')]);
  });

  it('copies the page link and says "Link copied"', async () => {
    const t = setup(tree);
    await t.actions.copyLink('A');
    expect(t.copied).toEqual(['https://notes.example/w/w1/p/A']);
    expect(t.notices.at(-1)?.message).toBe('Link copied');
  });

  it('says "Could not copy the link" when the clipboard refuses', async () => {
    const t = setup(tree);
    const failing = createTreeActions({ ...t.actionsDeps, copyText: () => Promise.reject(new Error('denied')) });
    await failing.copyLink('A');
    expect(t.notices.at(-1)?.message).toBe('Could not copy the link');
    await failing.copyBlockLink('A', 'block1');
    expect(t.notices.at(-1)?.message).toBe('Could not copy the link');
  });

  it('copies a block link as the page link, "#" and the block id', async () => {
    const t = setup(tree);
    await t.actions.copyBlockLink('A', 'V1StGXR8_Z5jdHi6B-myT');
    expect(t.copied).toEqual(['https://notes.example/w/w1/p/A#V1StGXR8_Z5jdHi6B-myT']);
    expect(t.notices.at(-1)?.message).toBe('Link copied');
  });

  it('creates a sub-page holding the given blocks, or seeded empty without them', async () => {
    const t = setup(tree);
    const withBlocks = (await t.actions.createSubPage('A', 'Moved', { blocks: [p('one'), p('two')] }))!;
    expect(getNode(t.index, withBlocks.id)).toMatchObject({ parentId: 'A', title: 'Moved' });
    expect(shape(readPage(t.pages.get(withBlocks.id)!))).toEqual(shape(doc(p('one'), p('two'))));
    const empty = (await t.actions.createSubPage('A', 'Empty'))!;
    expect(shape(readPage(t.pages.get(empty.id)!))).toEqual(shape(doc(p())));
  });

  it('opens today\'s journal, creating it once', async () => {
    const t = setup(tree);
    await t.actions.openJournal('2026-03-04');
    await t.actions.openJournal('2026-03-04');
    expect(t.visited).toEqual(['/w/w1/p/jrnl-2026-03-04-00000', '/w/w1/p/jrnl-2026-03-04-00000']);
  });
});

describe('new pages under encrypted ones', () => {
  it.each([
    ['open here, the new page and database start encrypted', true, true, []],
    ['locked here, they stay plain and the person is told', false, undefined, [LOCKED_NEW_PAGE, LOCKED_NEW_PAGE]],
  ])('%s', async (_label, open, encrypted, messages) => {
    const t = setup(tree);
    const actions = createTreeActions({ ...t.actionsDeps, encryptedPagesOpen: () => open });
    setEncrypted(t.index, [getNode(t.index, 'B')!.id], true);
    const page = await actions.newPage('B');
    const database = await actions.newDatabase('B', { open: false });
    expect([getNode(t.index, page!)?.encrypted, getNode(t.index, database!)?.encrypted]).toEqual([encrypted, encrypted]);
    expect(t.notices.map((notice) => notice.message)).toEqual(messages);
    // One undo takes the page away with its encryption.
    t.undo.undo();
    expect(getNode(t.index, database!)).toBeUndefined();
  });
});
