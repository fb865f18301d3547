// What the sign-in screens need to know of this device's workspaces: whether there is one, and the name of the one
// waiting to be uploaded after sign-in.
import { useEffect, useState } from 'react';
import { readPendingUpload } from '../../workspaces/pending-upload';
import { useStore } from '../../workspaces/store-context';

export function useLocalWorkspaces(): { hasLocal: boolean; pendingName: string | null } {
  const { workspaces } = useStore();
  const [found, setFound] = useState({ hasLocal: false, pendingName: null as string | null });
  useEffect(() => {
    let live = true;
    workspaces.listWorkspaces().then(
      (list) => {
        if (!live) return;
        const pending = readPendingUpload();
        const waiting = pending ? list.find((workspace) => workspace.id === pending.workspaceId && !workspace.server) : undefined;
        setFound({ hasLocal: list.length > 0, pendingName: waiting ? waiting.name : null });
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [workspaces]);
  return found;
}

export const syncAfterSignInText = (name: string) => `Sign in or create an account to sync “${name}”.`;
