// Inside every open workspace: an upload the person asked for before signing in is offered once they are.
import { useEffect, useRef } from 'react';
import { useServerInfo, useSession } from '../../session/use-session';
import { clearPendingUpload, readPendingUpload } from '../pending-upload';
import { useStore } from '../store-context';
import { useSyncThisWorkspace } from './sync-this-workspace';

export function PendingUploadOffer({ workspaceId }: { workspaceId: string }) {
  const info = useServerInfo();
  const session = useSession();
  const { workspaces } = useStore();
  const sync = useSyncThisWorkspace(workspaceId);
  const upload = useRef(sync.upload);
  upload.current = sync.upload;
  const ready = info.data?.hasUsers === true && Boolean(session.data?.user);

  useEffect(() => {
    if (!ready) return;
    const pending = readPendingUpload();
    if (!pending) return;
    clearPendingUpload();
    let live = true;
    void workspaces.listWorkspaces().then(
      (list) => {
        const target = list.find((entry) => entry.id === pending.workspaceId);
        if (live && target && !target.server) upload.current(target);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [ready, workspaces]);

  return <>{sync.dialogs}</>;
}
