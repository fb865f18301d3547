import * as Y from 'yjs';
import { describe, expect, it, vi } from 'vitest';
import { createDocManager } from '../../documents/doc-manager';
import { FakeStore } from '../../documents/testing/fake-store';
import { createNode } from '../../documents/tree-changes';
import { getNode } from '../../documents/tree-queries';
import { createDatabase } from '../../databases/create-database';
import { addRow } from '../../databases/row-ops';
import { WorkspaceRequestError } from '../../session/errors';
import { MemoryStore } from '../../store/memory/memory-store';
import { UploadConflictError, uploadWorkspace, uploadWorkspaceCopy, type UploadStore, type UploadWorkspaceInput } from './upload-workspace';

class ListingStore extends FakeStore {
  async listDocs(prefix: string): Promise<string[]> {
    return [...this.docs.keys()].filter((name) => name.startsWith(prefix)).sort();
  }
}

const LOCAL = 'local-user';
const ACCOUNT = 'acct-1';
const manager = (store: UploadStore, workspaceId = 'w1') => createDocManager({ store, workspaceId, createChannel: () => null, lifecycle: false });
const ctx = (indexDoc: Y.Doc, dbDoc: Y.Doc, dbId: string) => ({ indexDoc, dbDoc, dbId, userId: LOCAL, now: () => 1, locale: 'en-US', timeZone: 'UTC' });

/** A local workspace: a page and a database with a row made by the local user, and two user documents. */
async function localWorkspace<S extends UploadStore>(store: S = new ListingStore() as unknown as S) {
  const docs = manager(store);
  const index = await docs.openIndex();
  createNode(index.doc, { id: 'p1', kind: 'page', parentId: null, userId: LOCAL, title: 'Mine' });
  createNode(index.doc, { id: 'p2', kind: 'page', parentId: null, userId: 'someone-else', title: 'Theirs' });
  const db = await docs.openDatabase('d1');
  createDatabase({ id: 'd1', indexDoc: index.doc, dbDoc: db.doc, parentId: null, viewType: 'table', userId: LOCAL }, (id) => ctx(index.doc, db.doc, id));
  const rowId = addRow(ctx(index.doc, db.doc, 'd1'), { title: 'Row' });
  for (const [userId, favourites] of [[LOCAL, ['p1', 'p2']], ['old', ['p1']]] as const) {
    const user = await docs.openUser(userId);
    user.doc.getArray('favorites').push([...favourites]);
    user.release();
  }
  index.release();
  db.release();
  expect(await docs.flush()).toBe(true);
  docs.destroy();
  return { store, rowId };
}

function input(store: UploadStore, over: Partial<UploadWorkspaceInput> = {}): UploadWorkspaceInput & { calls: string[] } {
  const calls: string[] = [];
  return {
    calls,
    store,
    registry: {
      setServer: async (id, link) => void calls.push(`setServer ${id} ${link?.accountId}`),
      addWorkspace: async (entry) => (calls.push(`add ${entry.id} ${entry.name}`), { id: entry.id, name: entry.name, createdAt: 0 }),
    },
    workspace: { id: 'w1', name: 'Notes' },
    accountId: ACCOUNT,
    localUserId: LOCAL,
    createOnServer: async (id, name) => void calls.push(`create ${id} ${name}`),
    listOwned: async () => (calls.push('list'), []),
    enqueueAll: async (id) => (calls.push('enqueueAll ' + id), 0),
    createManager: (workspaceId) => manager(store, workspaceId),
    ...over,
  };
}

describe('uploadWorkspace under its own id', () => {
  it("creates it on the server, gives the account the user document and the local user's authorship, then links and queues", async () => {
    const { store, rowId } = await localWorkspace<ListingStore>();
    const run = input(store);
    expect(await uploadWorkspace(run)).toEqual({ workspaceId: 'w1', name: 'Notes', copied: false });
    expect(run.calls).toEqual(['create w1 Notes', `setServer w1 ${ACCOUNT}`, 'enqueueAll w1']);
    const index = store.stored('ws:w1:index');
    expect(getNode(index, 'p1')?.createdBy).toBe(ACCOUNT);
    expect(getNode(index, 'p2')?.createdBy).toBe('someone-else');
    const row = store.stored('ws:w1:db:d1').getMap('rows').get(rowId) as Y.Map<unknown>;
    // A row's creator is its page node's; its editor is kept on the row.
    expect([getNode(index, rowId)?.createdBy, row.get('editedBy')]).toEqual([ACCOUNT, ACCOUNT]);
    // The fuller of the two user documents; the old ones stay.
    expect(store.stored(`ws:w1:user:${ACCOUNT}`).getArray('favorites').toArray()).toEqual(['p1', 'p2']);
    expect(store.docs.has(`ws:w1:user:${LOCAL}`)).toBe(true);
  });

  it('resumes after a lost create answer: the 409 is this account’s own workspace, and nothing is doubled', async () => {
    const { store } = await localWorkspace<ListingStore>();
    await uploadWorkspace(input(store));
    const again = input(store, {
      createOnServer: async () => {
        throw new WorkspaceRequestError('exists', 409, 'WORKSPACE_EXISTS');
      },
      listOwned: async () => [{ id: 'w1', role: 'owner' }],
    });
    await uploadWorkspace(again);
    expect(again.calls).toEqual([`setServer w1 ${ACCOUNT}`, 'enqueueAll w1']);
    expect(store.stored(`ws:w1:user:${ACCOUNT}`).getArray('favorites').toArray()).toEqual(['p1', 'p2']);
  });

  it.each([
    ['the id is someone else’s', [{ id: 'other', role: 'owner' }]],
    ['the account only belongs to it', [{ id: 'w1', role: 'member' }]],
  ])('offers the copy when %s', async (_name, owned) => {
    const { store } = await localWorkspace<ListingStore>();
    const run = input(store, {
      createOnServer: async () => {
        throw new WorkspaceRequestError('exists', 409);
      },
      listOwned: async () => owned,
    });
    await expect(uploadWorkspace(run)).rejects.toBeInstanceOf(UploadConflictError);
    expect(run.calls.filter((c) => c.startsWith('setServer'))).toEqual([]);
  });

  it('stops at a refused create, leaving the workspace local', async () => {
    const { store } = await localWorkspace<ListingStore>();
    const setServer = vi.fn(async () => {});
    const run = input(store, {
      registry: { setServer },
      createOnServer: async () => {
        throw new WorkspaceRequestError('no', 401);
      },
    });
    await expect(uploadWorkspace(run)).rejects.toMatchObject({ status: 401 });
    expect(setServer).not.toHaveBeenCalled();
    expect(getNode(store.stored('ws:w1:index'), 'p1')?.createdBy).toBe(LOCAL);
  });
});

describe('uploadWorkspaceCopy', () => {
  it('uploads a copy under a new id, credited to the account, and leaves the original local and as it was', async () => {
    const store = new MemoryStore();
    await localWorkspace(store);
    const run = input(store);
    const result = await uploadWorkspaceCopy(run);
    expect(result.copied).toBe(true);
    const { workspaceId: copy, name } = result;
    expect(copy).not.toBe('w1');
    expect(run.calls).toEqual([`add ${copy} ${name}`, `create ${copy} ${name}`, `setServer ${copy} ${ACCOUNT}`, `enqueueAll ${copy}`]);
    const read = async (name: string) => {
      const doc = new Y.Doc();
      Y.applyUpdate(doc, (await store.loadDoc(name))!);
      return doc;
    };
    expect(getNode(await read(`ws:${copy}:index`), 'p1')?.createdBy).toBe(ACCOUNT);
    expect(getNode(await read('ws:w1:index'), 'p1')?.createdBy).toBe(LOCAL);
    expect((await read(`ws:${copy}:user:${ACCOUNT}`)).getArray('favorites').toArray()).toEqual(['p1', 'p2']);
  });
});
