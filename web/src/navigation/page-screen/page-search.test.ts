import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { nodesMap } from '../../model/node-record';
import { ORIGIN_LOCAL } from '../../documents/origins';
import { createNode } from '../../documents/tree-changes';
import { getNode } from '../../documents/tree-queries';
import { touchRecent } from '../../documents/user-doc';
import { createTreeActions } from '../tree-actions/tree-actions';
import { pageCallbacks, resolvePage, searchDatabases, searchPages, type PageSearchSource } from './page-search';

// The workspace of these tests (updatedAt in brackets):
//
//   folder Work
//     page Plans 🗺 [50]
//       page Planning notes [40]
//     database Tasks
//       page Plan the trip [45]          a row of Tasks
//   page plan [10]
//   page (no title) [30]
//   page Plan B [60]                     in the trash
//   folder Bin                           in the trash
//     page Plan inside the bin [70]
//   page Planet [80]                     the page being edited
//
// The person's recent pages: (no title), Plans, and one that is gone.
function fixture(): PageSearchSource {
  const index = new Y.Doc();
  const add = (id: string, kind: 'page' | 'folder' | 'database', title: string, parentId: string | null, extra: object = {}) =>
    createNode(index, { id, kind, title, parentId, userId: 'u1', ...extra });
  add('work', 'folder', 'Work', null);
  add('plans', 'page', 'Plans', 'work', { updatedAt: 50, icon: '🗺' });
  add('notes', 'page', 'Planning notes', 'plans', { updatedAt: 40 });
  add('tasks', 'database', 'Tasks', 'work');
  add('trip', 'page', 'Plan the trip', 'tasks', { updatedAt: 45 });
  add('plan', 'page', 'plan', null, { updatedAt: 10 });
  add('blank', 'page', '', null, { updatedAt: 30 });
  add('planb', 'page', 'Plan B', null, { updatedAt: 60, trashedAt: 1 });
  add('bin', 'folder', 'Bin', null, { trashedAt: 1 });
  add('inbin', 'page', 'Plan inside the bin', 'bin', { updatedAt: 70, trashedWith: 'bin', trashedAt: 1 });
  add('planet', 'page', 'Planet', null, { updatedAt: 80 });
  const user = new Y.Doc();
  for (const id of ['gone', 'plans', 'blank']) touchRecent(user, id);
  return { index, user, currentPageId: 'planet' };
}

const ids = (source: PageSearchSource, query: string) => searchPages(source, query).map((page) => page.id);

describe('the pages an open page offers its menus', () => {
  it.each([
    ['an empty query: recent pages first, then the others newest first', '', ['blank', 'plans', 'trip', 'notes', 'plan']],
    ['equal titles, then those starting with the query, ties newest first', 'plan', ['plan', 'plans', 'trip', 'notes']],
    ['titles containing the query after those starting with it', 'notes', ['notes']],
    ['lower-cased titles', 'PLANS', ['plans']],
    ['"Untitled" for an empty title', 'untitled', ['blank']],
    ['nothing where no title matches', 'zebra', []],
  ])('%s', (_name, query, expected) => {
    expect(ids(fixture(), query)).toEqual(expected);
  });

  it('leaves out pages in the trash (themselves or by an ancestor), the current page, folders and databases', () => {
    const found = ids(fixture(), 'p');
    for (const id of ['planb', 'inbin', 'planet', 'work', 'tasks']) expect(found).not.toContain(id);
  });

  it('gives each page its icon and the titles of its ancestors, and a row the note of its database', () => {
    const source = fixture();
    expect(searchPages(source, 'plans')).toEqual([{ id: 'plans', title: 'Plans', icon: '🗺', path: ['Work'] }]);
    expect(searchPages(source, 'planning')).toEqual([{ id: 'notes', title: 'Planning notes', path: ['Work', 'Plans'] }]);
    expect(searchPages(source, 'trip')).toEqual([{ id: 'trip', title: 'Plan the trip', path: ['Work', 'Tasks'], note: 'in Tasks' }]);
  });

  it('notes a row of an untitled database as "in Untitled database"', () => {
    const source = fixture();
    createNode(source.index, { id: 'db2', kind: 'database', title: '', parentId: null, userId: 'u1' });
    createNode(source.index, { id: 'row2', kind: 'page', title: 'Row', parentId: 'db2', userId: 'u1' });
    expect(searchPages(source, 'row')[0]).toMatchObject({ path: ['Untitled'], note: 'in Untitled database' });
  });

  it('lists at most 8, the newest first among equals', () => {
    const source = fixture();
    for (let n = 1; n <= 10; n++) createNode(source.index, { id: 'note' + n, kind: 'page', title: 'Note ' + n, parentId: null, userId: 'u1', updatedAt: 100 + n });
    expect(ids(source, 'note ')).toEqual(['note10', 'note9', 'note8', 'note7', 'note6', 'note5', 'note4', 'note3']);
    expect(ids(source, '')).toHaveLength(8);
  });
});

describe('what a page reference shows', () => {
  it.each([
    ['a page with its icon and title', 'plans', { title: 'Plans', icon: '🗺', trashed: false }],
    ['"Untitled" for an empty title', 'blank', { title: 'Untitled', trashed: false }],
    ['a page in the trash by its folder', 'inbin', { title: 'Plan inside the bin', trashed: true }],
    ['nothing for a page that no longer exists', 'gone', null],
  ])('%s', (_name, id, expected) => {
    expect(resolvePage(fixture(), id)).toEqual(expected);
  });

  it('tells its watchers when the index changes, until they stop', () => {
    const source = fixture();
    const callbacks = pageCallbacks(source, { createSubPage: async () => null });
    let calls = 0;
    const stop = callbacks.watch!(() => calls++);
    Y.transact(source.index, () => (nodesMap(source.index).get('plans') as Y.Map<unknown>).set('title', 'Roadmap'), ORIGIN_LOCAL);
    expect(calls).toBe(1);
    expect(callbacks.resolvePage('plans')?.title).toBe('Roadmap');
    stop();
    Y.transact(source.index, () => nodesMap(source.index).delete('plan'), ORIGIN_LOCAL);
    expect(calls).toBe(1);
  });
});

describe('creating a page from the menus', () => {
  function withActions(readOnly: boolean) {
    const source = fixture();
    const notices: string[] = [];
    const actions = createTreeActions({
      workspaceId: 'w1',
      index: source.index,
      user: source.user,
      userId: 'u1',
      undo: new Y.UndoManager([nodesMap(source.index)], { trackedOrigins: new Set([ORIGIN_LOCAL]) }),
      readOnly: readOnly ? 'viewer' : null,
      navigate: () => {},
      notify: (notice) => void notices.push(notice.message),
      openPageDoc: async (id) => ({ name: id, doc: new Y.Doc(), release() {} }),
      startRename: () => {},
      copyText: async () => {},
      linkBase: () => 'https://notes.example',
    });
    return { source, notices, callbacks: pageCallbacks(source, actions) };
  }

  it('makes a sub-page of the current page titled with the query, which the search then finds', async () => {
    const { source, callbacks } = withActions(false);
    const id = await callbacks.createPage('Packing list');
    expect(getNode(source.index, id)).toMatchObject({ kind: 'page', title: 'Packing list', parentId: 'planet' });
    expect(await callbacks.search('packing')).toEqual([{ id, title: 'Packing list', path: ['Planet'] }]);
  });

  it('fails, making nothing, in a read-only workspace', async () => {
    const { source, callbacks, notices } = withActions(true);
    const before = nodesMap(source.index).size;
    await expect(callbacks.createPage('Packing list')).rejects.toThrow();
    expect(nodesMap(source.index).size).toBe(before);
    expect(notices).toHaveLength(1);
  });
});

describe('the databases an open page offers the page menu in database mode', () => {
  // Besides Tasks under Work: an untitled database under the page being edited, one below a page under it, and
  // one in the trash.
  function withDatabases(): PageSearchSource {
    const source = fixture();
    const add = (id: string, title: string, parentId: string | null, extra: object = {}) =>
      createNode(source.index, { id, kind: 'database', title, parentId, userId: 'u1', ...extra });
    add('here', '', 'planet', { updatedAt: 90 });
    createNode(source.index, { id: 'sub', kind: 'page', title: 'Sub', parentId: 'planet', userId: 'u1' });
    add('deep', 'Reading list', 'sub', { updatedAt: 20 });
    add('old', 'Tasks archive', null, { updatedAt: 95, trashedAt: 1 });
    // Tasks was made without a time of its own: the oldest here.
    nodesMap(source.index).get('tasks')!.set('updatedAt', 5);
    return source;
  }

  it.each([
    ['an empty query: newest first, none in the trash', '', ['here', 'deep', 'tasks']],
    ['"Untitled database" for an empty title', 'untitled', ['here']],
    ['titles starting with the query, never a page', 'plan', []],
    ['a title containing the query', 'list', ['deep']],
  ])('%s', (_name, query, expected) => {
    const source = withDatabases();
    expect(searchDatabases(source, query).map((found) => found.id)).toEqual(expected);
  });

  it('notes "On this page" for a database anywhere under the page being edited', () => {
    const source = withDatabases();
    expect(searchDatabases(source, 'untitled')).toEqual([{ id: 'here', title: 'Untitled database', path: ['Planet'], note: 'On this page' }]);
    expect(searchDatabases(source, 'reading')[0]).toMatchObject({ path: ['Planet', 'Sub'], note: 'On this page' });
    expect(searchDatabases(source, 'tasks')).toEqual([{ id: 'tasks', title: 'Tasks', path: ['Work'] }]);
  });
});
