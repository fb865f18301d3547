// Moves a workspace that lived only on this device to the person's server under its own id: created there, the
// personal document and the local user's authorship given to the account, marked as the account's server
// workspace, and every file it names queued for upload. Each step is safe to run again, so an upload that stopped
// half way (or whose create answer was lost) resumes when this account already owns the id.
import * as Y from 'yjs';
import { createDocManager, type DocManager } from '../../documents/doc-manager';
import type { DocumentStore } from '../../documents/store-port';
import type { LocalWorkspace, WorkspaceRegistry } from '../../documents/workspace-registry';
import { reassignUser } from '../../databases/row-ops';
import { formatDocName, kindPrefix, parseDocName } from '../../model/doc-name';
import { WorkspaceRequestError } from '../../session/errors';
import { reassignCreatedBy, remapUserDocs } from '../../transfer/backup/plan-restore';

export interface UploadStore extends DocumentStore {
  listDocs(prefix: string): Promise<string[]>;
  /** For a copy: the whole workspace as a backup, and that backup read back under a new id. */
  exportBackup?(workspaceId: string, options: { files: { mode: 'full'; keep: string[] } }): Promise<unknown>;
  importBackup?(file: Blob, options: { mode: 'copy'; localUserId?: string }): Promise<{ workspaceId: string; name: string }>;
}

export interface UploadWorkspaceInput {
  store: UploadStore;
  registry: Pick<WorkspaceRegistry, 'setServer'> & Partial<Pick<WorkspaceRegistry, 'addWorkspace'>>;
  workspace: Pick<LocalWorkspace, 'id' | 'name'>;
  accountId: string;
  localUserId: string;
  /** POST of the workspace with its own id; a 409 means the server knows the id already. */
  createOnServer(id: string, name: string): Promise<void>;
  /** The account's server workspaces, asked after a 409. */
  listOwned(): Promise<{ id: string; role: string }[]>;
  /** Queues every file the workspace's documents name; the number of files. */
  enqueueAll(workspaceId: string): Promise<number>;
  createManager?: (workspaceId: string) => DocManager;
}

export interface UploadResult {
  workspaceId: string;
  name: string;
  copied: boolean;
}

/** The server already has this id and it is not this account's: only a copy can go up. */
export class UploadConflictError extends Error {
  override readonly name = 'UploadConflictError';
  constructor() {
    super("This workspace can't be uploaded with its current id.");
  }
}

export const COPY_TOO_LARGE = 'The backup is too large to build in one go.';

async function create(input: UploadWorkspaceInput, id: string, name: string): Promise<void> {
  try {
    await input.createOnServer(id, name);
  } catch (failure) {
    if (!(failure instanceof WorkspaceRequestError) || failure.status !== 409) throw failure;
    const mine = (await input.listOwned()).some((w) => w.id === id && w.role === 'owner');
    if (!mine) throw new UploadConflictError();
  }
}

/** The account's own user document: the local one's state under the account's name when it has none yet. */
async function moveUserDoc(input: UploadWorkspaceInput, workspaceId: string, docs: DocManager): Promise<void> {
  const names = await input.store.listDocs(kindPrefix(workspaceId, 'user'));
  const own = formatDocName({ kind: 'user', workspaceId, userId: input.accountId });
  if (names.length === 0 || names.includes(own)) return;
  const states = [];
  for (const name of names) {
    if (parseDocName(name).kind !== 'user') continue;
    const state = await input.store.loadDoc(name);
    if (state) states.push({ name, state });
  }
  const added = remapUserDocs(states, workspaceId, input.accountId).find((doc) => doc.name === own);
  if (!added) return;
  const handle = await docs.openUser(input.accountId);
  try {
    Y.applyUpdate(handle.doc, added.state);
  } finally {
    handle.release();
  }
}

async function moveAuthorship(input: UploadWorkspaceInput, workspaceId: string, docs: DocManager): Promise<void> {
  const { localUserId: from, accountId: to } = input;
  if (from === to) return;
  const index = await docs.openIndex();
  try {
    reassignCreatedBy(index.doc, from, to);
    const databases = await input.store.listDocs(kindPrefix(workspaceId, 'db'));
    for (const name of databases) {
      const record = parseDocName(name);
      if (record.kind !== 'db') continue;
      const db = await docs.openDatabase(record.id);
      try {
        reassignUser({ indexDoc: index.doc, dbDoc: db.doc, dbId: record.id, userId: to, now: Date.now, locale: 'en-US', timeZone: 'UTC' }, from, to);
      } finally {
        db.release();
      }
    }
  } finally {
    index.release();
  }
}

/** The account's user document and authorship in the workspace's stored documents, through a manager of its own. */
async function handOver(input: UploadWorkspaceInput, workspaceId: string): Promise<void> {
  // No lifecycle hooks, nothing shared with an open screen's manager but the store.
  const docs = input.createManager?.(workspaceId) ?? createDocManager({ store: input.store, workspaceId, lifecycle: false });
  try {
    await moveUserDoc(input, workspaceId, docs);
    await moveAuthorship(input, workspaceId, docs);
    if (!(await docs.flush())) throw new Error("The workspace couldn't be saved on this device.");
  } finally {
    docs.destroy();
  }
}

export async function uploadWorkspace(input: UploadWorkspaceInput): Promise<UploadResult> {
  const { id, name } = input.workspace;
  await create(input, id, name);
  await handOver(input, id);
  await input.registry.setServer(id, { accountId: input.accountId });
  await input.enqueueAll(id);
  return { workspaceId: id, name, copied: false };
}

/** A copy under a new id goes up instead; the workspace it was made from stays as it was. */
export async function uploadWorkspaceCopy(input: UploadWorkspaceInput): Promise<UploadResult> {
  const { store, registry } = input;
  if (!store.exportBackup || !store.importBackup || !registry.addWorkspace) throw new Error('Copies cannot be made here.');
  const backup = (await store.exportBackup(input.workspace.id, { files: { mode: 'full', keep: [] } })) as { kind: string; blob?: Blob };
  if (backup.kind !== 'backup' || !backup.blob) throw new Error(COPY_TOO_LARGE);
  const copy = await store.importBackup(backup.blob, { mode: 'copy', localUserId: input.accountId });
  await registry.addWorkspace({ id: copy.workspaceId, name: copy.name });
  await handOver(input, copy.workspaceId);
  await create(input, copy.workspaceId, copy.name);
  await registry.setServer(copy.workspaceId, { accountId: input.accountId });
  await input.enqueueAll(copy.workspaceId);
  return { workspaceId: copy.workspaceId, name: copy.name, copied: true };
}
