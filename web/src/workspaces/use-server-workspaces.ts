// The signed-in account's server workspaces as a cached query, and one reconciliation pass that feeds that cache.
import { useQuery, type QueryClient } from '@tanstack/react-query';
import { useSession } from '../session/use-session';
import type { MetaStore } from '../documents/store-port';
import type { LocalWorkspace, WorkspaceRegistry } from '../documents/workspace-registry';
import { reconcileServerWorkspaces } from './reconcile';
import { listServerWorkspaces, type ServerWorkspace } from './server-workspaces';

export const SERVER_WORKSPACES_FRESH_MS = 30_000;

export const serverWorkspacesKey = (userId: string | null) => ['server-workspaces', userId] as const;

export function useServerWorkspaces() {
  const session = useSession();
  const userId = session.data?.user.id ?? null;
  return useQuery({
    queryKey: serverWorkspacesKey(userId),
    queryFn: listServerWorkspaces,
    enabled: userId !== null,
    staleTime: SERVER_WORKSPACES_FRESH_MS,
    retry: false,
  });
}

export interface AccessPassInput {
  store: Pick<MetaStore, 'setMeta'>;
  registry: Pick<WorkspaceRegistry, 'listWorkspaces' | 'addWorkspace' | 'setServer' | 'setAccess'>;
  client: QueryClient;
  accountId: string;
  workspaceId: string;
  list?: () => Promise<ServerWorkspace[]>;
}

/** One reconciliation of the account's workspaces, the list it fetched kept in the query cache. */
export async function reconcileAccount(input: Omit<AccessPassInput, 'workspaceId'>): Promise<void> {
  const list = input.list ?? listServerWorkspaces;
  await reconcileServerWorkspaces(input.store, input.registry, input.accountId, async () => {
    const workspaces = await list();
    input.client.setQueryData(serverWorkspacesKey(input.accountId), workspaces);
    return workspaces;
  });
}

/** Reconciles once and gives the open workspace's entry as the registry now holds it. */
export async function runAccessPass(input: AccessPassInput): Promise<LocalWorkspace | null> {
  await reconcileAccount(input);
  return (await input.registry.listWorkspaces()).find((entry) => entry.id === input.workspaceId) ?? null;
}
