// Keeps this device's workspace list in step with the server's list for one account: workspaces gained appear,
// roles follow the server, workspaces lost are marked removed (their copy stays). Entries of other accounts and
// local workspaces sharing an id with a server one are never touched.
import type { LocalWorkspace, WorkspaceRegistry } from '../documents/workspace-registry';
import type { MetaStore } from '../documents/store-port';
import { confirmStoreMarker } from '../store/client/store-marker';
import type { ServerWorkspace } from './server-workspaces';

export const SIGNED_OUT_KEY = 'account.signed_out';

export async function isSignedOut(store: Pick<MetaStore, 'getMeta'>): Promise<boolean> {
  return (await store.getMeta<boolean>(SIGNED_OUT_KEY)) === true;
}

export function setSignedOut(store: Pick<MetaStore, 'setMeta'>, value: boolean): Promise<void> {
  return store.setMeta(SIGNED_OUT_KEY, value);
}

export function workspacesOfAccount(list: readonly LocalWorkspace[], accountId: string): LocalWorkspace[] {
  return list.filter((entry) => entry.server === true && entry.accountId === accountId);
}

export interface ReconcileOptions {
  now?: () => number;
  /** Records the local store as healthy; the store marker by default. */
  markHealthy?: () => void;
}

export interface ReconcileResult {
  added: string[];
  removed: string[];
}

type Registry = Pick<WorkspaceRegistry, 'listWorkspaces' | 'addWorkspace' | 'setServer' | 'setAccess'>;

export async function reconcileServerWorkspaces(
  store: Pick<MetaStore, 'setMeta'>,
  registry: Registry,
  accountId: string,
  fetchList: () => Promise<ServerWorkspace[]>,
  options: ReconcileOptions = {},
): Promise<ReconcileResult> {
  const now = options.now ?? Date.now;
  const local = new Map((await registry.listWorkspaces()).map((entry) => [entry.id, entry]));
  const remote = await fetchList();
  await setSignedOut(store, false);
  const added: string[] = [];
  const listed = new Set<string>();
  for (const workspace of remote) {
    listed.add(workspace.id);
    const entry = local.get(workspace.id);
    if (!entry) {
      const parsed = Date.parse(workspace.createdAt);
      await registry.addWorkspace({
        id: workspace.id,
        name: workspace.name,
        createdAt: Number.isFinite(parsed) ? parsed : now(),
        server: true,
        accountId,
        role: workspace.role,
      });
      added.push(workspace.id);
      continue;
    }
    if (entry.server !== true) continue;
    // Only an entry that belongs to nobody yet is taken over; another account's copy stays that account's.
    if (entry.accountId === undefined) await registry.setServer(entry.id, { accountId });
    else if (entry.accountId !== accountId) continue;
    // An entry already in step is left alone: each registry change reads and copies the whole list again.
    else if (entry.role === workspace.role && !entry.removed) continue;
    await registry.setAccess(entry.id, { role: workspace.role, removed: false });
  }
  const removed: string[] = [];
  for (const entry of workspacesOfAccount([...local.values()], accountId)) {
    if (entry.removed || listed.has(entry.id)) continue;
    await registry.setAccess(entry.id, { removed: true });
    removed.push(entry.id);
  }
  if (added.length > 0) (options.markHealthy ?? confirmStoreMarker)();
  return { added, removed };
}
