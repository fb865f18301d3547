// A lock's last word on this device: the plain copies of encrypted pages and databases leave the local store.
// Every tab's managers drop those documents unwritten first, so no queued edit writes a copy back after the
// delete; the store overwrites what it deletes (secure_delete), so nothing stays in free pages.
import * as Y from 'yjs';
import { formatDocName, sealedDocName } from '../../model/doc-name';
import { E2EE_SEALED_PREFIX, WORKSPACES_KEY } from '../../model/names/meta-keys';
import { nodesMap, readNode } from '../../model/node-record';
import { discardLiveDocs } from '../../documents/doc-manager';
import type { LocalWorkspace } from '../../documents/workspace-registry';
import { e2eeChannel, type E2eeChannel } from './e2ee-channel';
import { addLockStep } from './lock';

export interface PlainCopyStore {
  getMeta<T = unknown>(key: string): Promise<T | undefined>;
  setMeta(key: string, value: unknown): Promise<void>;
  loadDoc(name: string): Promise<Uint8Array | null>;
  deleteDocs(names: string[]): Promise<unknown>;
}

/** The plain inner documents of the encrypted nodes in a workspace's stored index. */
export async function encryptedInnerDocs(store: PlainCopyStore, workspaceId: string): Promise<string[]> {
  const state = await store.loadDoc(formatDocName({ kind: 'index', workspaceId }));
  if (!state) return [];
  const index = new Y.Doc();
  try {
    Y.applyUpdate(index, state);
    const names: string[] = [];
    nodesMap(index).forEach((map, id) => {
      const node = readNode(id, map);
      if (node.encrypted && node.kind !== 'folder') names.push(formatDocName({ kind: node.kind === 'database' ? 'db' : 'page', workspaceId, id }));
    });
    return names;
  } finally {
    index.destroy();
  }
}

/** The signed-in account's server workspaces with the plain inner documents of their encrypted nodes. */
async function plainCopiesOf(store: PlainCopyStore, accountId: string): Promise<{ workspaceId: string; names: string[] }[]> {
  const workspaces = (await store.getMeta<LocalWorkspace[]>(WORKSPACES_KEY)) ?? [];
  const found: { workspaceId: string; names: string[] }[] = [];
  for (const workspace of Array.isArray(workspaces) ? workspaces : []) {
    if (workspace.server !== true || workspace.accountId !== accountId) continue;
    try {
      found.push({ workspaceId: workspace.id, names: await encryptedInnerDocs(store, workspace.id) });
    } catch (error) {
      console.warn('Lock could not remove the plaintext of a workspace', error);
    }
  }
  return found;
}

export async function removePlainCopies(store: PlainCopyStore, accountId: string): Promise<void> {
  for (const { workspaceId, names } of await plainCopiesOf(store, accountId)) {
    if (names.length === 0) continue;
    try {
      await discardLiveDocs(workspaceId, names);
      await store.deleteDocs(names);
      for (const name of names) await store.setMeta(E2EE_SEALED_PREFIX + sealedDocName(name), null);
    } catch (error) {
      console.warn('Lock could not remove the plaintext of a workspace', error);
    }
  }
}

/**
 * Wires the lock to one local store: the locking tab removes the plain copies; every other tab, hearing "locked",
 * drops its own open copies unwritten so it cannot write them back.
 */
export function installLockCleanup(store: PlainCopyStore, channel: E2eeChannel = e2eeChannel()): () => void {
  const stopStep = addLockStep({ drop: (accountId) => removePlainCopies(store, accountId) });
  const stopFollowing = channel.subscribe((message) => {
    if (message.type !== 'locked') return;
    void plainCopiesOf(store, message.accountId).then((found) => Promise.all(found.map(({ workspaceId, names }) => discardLiveDocs(workspaceId, names))));
  });
  return () => {
    stopStep();
    stopFollowing();
  };
}
