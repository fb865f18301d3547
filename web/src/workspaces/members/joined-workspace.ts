// After a successful join: stay signed in from now on, bring the workspace list in step, and open the workspace.
// The list may fail to load; the entry then comes from what the invite said, so the workspace still opens.
import { useCallback } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { useRouter } from '@tanstack/react-router';
import type { MetaStore } from '../../documents/store-port';
import type { WorkspaceRegistry } from '../../documents/workspace-registry';
import { setContinueLocal } from '../../session/server-state';
import { refreshAuthState } from '../../session/use-session';
import { reconcileServerWorkspaces } from '../reconcile';
import { listServerWorkspaces, type ServerWorkspace } from '../server-workspaces';
import { useStore } from '../store-context';
import type { WorkspaceRole } from './member-calls';

export interface JoinedInput {
  store: Pick<MetaStore, 'setMeta'>;
  registry: Pick<WorkspaceRegistry, 'listWorkspaces' | 'addWorkspace' | 'setServer' | 'setAccess'>;
  accountId: string;
  workspace: { id: string; name: string; role: WorkspaceRole };
  list?: () => Promise<ServerWorkspace[]>;
}

/** Reconciles (a failure is ignored) and makes sure the joined workspace is listed for the account. */
export async function listJoinedWorkspace(input: JoinedInput): Promise<void> {
  try {
    await reconcileServerWorkspaces(input.store, input.registry, input.accountId, input.list ?? listServerWorkspaces);
  } catch {
    // The invite's answer is enough to open the workspace; the next pass brings the rest.
  }
  const listed = (await input.registry.listWorkspaces()).some((entry) => entry.id === input.workspace.id);
  if (!listed) {
    await input.registry.addWorkspace({ ...input.workspace, server: true, accountId: input.accountId });
  }
}

export function useJoinedWorkspace(): (workspaceId: string, name: string, role: WorkspaceRole) => Promise<void> {
  const client = useQueryClient();
  const router = useRouter();
  const { ctx, workspaces } = useStore();
  return useCallback(
    async (workspaceId: string, name: string, role: WorkspaceRole) => {
      setContinueLocal(false);
      const session = await refreshAuthState(client, false).catch(() => null);
      if (!session?.user) {
        router.history.replace('/');
        return;
      }
      await listJoinedWorkspace({ store: ctx.store, registry: workspaces, accountId: session.user.id, workspace: { id: workspaceId, name, role } });
      router.history.replace(`/w/${encodeURIComponent(workspaceId)}`);
    },
    [client, router, ctx, workspaces],
  );
}
