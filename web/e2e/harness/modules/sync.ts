// Drives the sync pieces that live in the store from browser tests: links a workspace of this device to the
// server's account, reads the stored dirty list, and marks names through a real dirty set under real Web Locks.
import { createWorkspaceRegistry } from '../../../src/documents/workspace-registry';
import type { LocalStoreHandle } from '../../../src/store/client/local-store';
import { probeLocalStore } from '../../../src/store/client/probe';
import { createDirtySet, type DirtySet } from '../../../src/sync/dirty-set';

let handle: LocalStoreHandle | null = null;
let dirty: DirtySet | null = null;

async function store(): Promise<LocalStoreHandle['store']> {
  handle ??= (await probeLocalStore()).open();
  return handle.store;
}

/** The workspace, made here when missing, marked as synced for `accountId`. */
export async function linkWorkspace(id: string, name: string, accountId: string): Promise<void> {
  const registry = createWorkspaceRegistry(await store());
  const list = await registry.listWorkspaces();
  if (list.some((entry) => entry.id === id)) await registry.setServer(id, { accountId });
  else await registry.addWorkspace({ id, name, server: true, accountId });
}

export async function storedDirty(workspaceId: string): Promise<string[]> {
  return ((await (await store()).getMeta<string[]>('sync.dirty:' + workspaceId)) ?? []).sort();
}

export async function openDirty(workspaceId: string): Promise<void> {
  dirty = createDirtySet(await store(), workspaceId);
  await dirty.ready;
}

export async function markDirty(name: string): Promise<string[]> {
  if (!dirty) throw new Error('open the dirty set first');
  dirty.mark(name);
  await dirty.settled();
  return dirty.names().sort();
}

export function closeStore(): void {
  handle?.close();
  handle = null;
}
