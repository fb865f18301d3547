import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { createNode, restoreNode, trashNode } from '../../documents/tree-changes';
import { getLastOpened, isExpanded, listRecent, setLastOpened, setSidebarMaxDepth, touchRecent, type SidebarDepth } from '../../documents/user-doc';
import { installReadOnlyGuard } from '../../workspaces/read-only-guard';
import { recordVisit, recordVisitWhenPossible } from './record-visit';

// a (folder) > b (page) > c (page) > d (page), and a lone page "solo" at the top level.
function workspace() {
  const index = new Y.Doc();
  const user = new Y.Doc();
  const make = (id: string, parentId: string | null, kind: 'folder' | 'page' = 'page') =>
    createNode(index, { id, kind, title: id, parentId, userId: 'u1' });
  make('a', null, 'folder');
  make('b', 'a');
  make('c', 'b');
  make('d', 'c');
  make('solo', null);
  return { index, user };
}

const expanded = (user: Y.Doc) => ['a', 'b', 'c', 'd'].filter((id) => isExpanded(user, id));

describe('recording a visit', () => {
  it('puts the page first in the recent pages and makes it the page the next start opens', () => {
    const { index, user } = workspace();
    touchRecent(user, 'd');
    touchRecent(user, 'solo');
    expect(recordVisit(index, user, 'd')).toBe(true);
    expect(listRecent(user)).toEqual(['d', 'solo']);
    expect(getLastOpened(user)).toBe('d');
  });

  it.each<[SidebarDepth | null, string[]]>([
    [null, ['a', 'b', 'c']],
    [2, ['a']],
    [3, ['a', 'b']],
    [5, ['a', 'b', 'c']],
  ])('opens the ancestors in the sidebar down to the auto-expand depth %s', (depth, open) => {
    const { index, user } = workspace();
    if (depth !== null) setSidebarMaxDepth(user, depth);
    recordVisit(index, user, 'd');
    expect(expanded(user)).toEqual(open);
  });

  it('goes without the visit, and without an error, on a read-only user document', () => {
    const { index, user } = workspace();
    installReadOnlyGuard(user);
    expect(recordVisit(index, user, 'd')).toBe(true);
    expect([listRecent(user), getLastOpened(user)]).toEqual([[], null]);
  });

  it('writes the whole visit as one change of the user document', () => {
    const { index, user } = workspace();
    let changes = 0;
    user.on('afterTransaction', () => changes++);
    recordVisit(index, user, 'd');
    expect(changes).toBe(1);
  });

  it.each([
    ['a page the index does not hold', 'missing', (_index: Y.Doc) => {}],
    ['a page in the trash', 'solo', (index: Y.Doc) => trashNode(index, 'solo')],
    ['a page below a folder in the trash', 'd', (index: Y.Doc) => trashNode(index, 'a')],
  ])('records nothing for %s', (_what, id, prepare) => {
    const { index, user } = workspace();
    prepare(index);
    expect(recordVisit(index, user, id)).toBe(false);
    expect(listRecent(user)).toEqual([]);
    expect(getLastOpened(user)).toBeNull();
    expect(expanded(user)).toEqual([]);
  });
});

describe('recording a visit once it becomes possible', () => {
  it('records a page once it leaves the trash, and only once', () => {
    const { index, user } = workspace();
    trashNode(index, 'solo');
    const stop = recordVisitWhenPossible(index, user, 'solo');
    expect(getLastOpened(user)).toBeNull();
    restoreNode(index, 'solo');
    expect(getLastOpened(user)).toBe('solo');
    setLastOpened(user, 'd');
    createNode(index, { id: 'later', kind: 'page', title: 'later', parentId: null, userId: 'u1' });
    expect(getLastOpened(user)).toBe('d');
    stop();
  });

  it('records a page that arrives in the index later, and nothing after it stopped waiting', () => {
    const { index, user } = workspace();
    const stop = recordVisitWhenPossible(index, user, 'new');
    createNode(index, { id: 'new', kind: 'page', title: 'new', parentId: 'a', userId: 'u1' });
    expect(getLastOpened(user)).toBe('new');

    const stopOther = recordVisitWhenPossible(index, user, 'other');
    stopOther();
    createNode(index, { id: 'other', kind: 'page', title: 'other', parentId: null, userId: 'u1' });
    expect(getLastOpened(user)).toBe('new');
    stop();
  });
});
