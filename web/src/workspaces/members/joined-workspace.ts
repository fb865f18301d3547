// After a successful join: stay signed in from now on, bring the workspace list in step, and open the workspace.
import { useCallback } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { useRouter } from '@tanstack/react-router';
import { setContinueLocal } from '../../session/server-state';
import { refreshAuthState } from '../../session/use-session';

export function useJoinedWorkspace(): (workspaceId: string, name: string) => Promise<void> {
  const client = useQueryClient();
  const router = useRouter();
  return useCallback(
    async (workspaceId: string) => {
      setContinueLocal(false);
      const session = await refreshAuthState(client, false).catch(() => null);
      if (!session?.user) {
        router.history.replace('/');
        return;
      }
      router.history.replace(`/w/${encodeURIComponent(workspaceId)}`);
    },
    [client, router],
  );
}
