// "Sync this workspace…": for a local workspace, the upload dialog when the server has accounts (after signing in),
// or, in the host without a server, the dialog that connects one first. The intention survives the sign-in as
// the pending upload.
import { useCallback, useState, type ReactNode } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { useRouter } from '@tanstack/react-router';
import type { LocalWorkspace } from '../../documents/workspace-registry';
import { getServerUrl, isNativeApp } from '../../session/connection';
import { ServerConnectForm } from '../../session/screens/server-connect-form';
import { useConnectServer, useServerInfo, useSession } from '../../session/use-session';
import { Dialog, DialogContent } from '../../ui/dialog';
import { rememberPendingUpload } from '../pending-upload';
import { useStore } from '../store-context';
import { runUpload } from './run-upload';
import { UploadDialog } from './upload-dialog';

export const CONNECT_DIALOG_TEXT = {
  title: (name: string) => `Sync “${name}”`,
  text: "Connect a server, then sign in or create an account. You'll be asked before anything is uploaded. Your notes stay on this device.",
};

type Target = Pick<LocalWorkspace, 'id' | 'name' | 'server'>;

/** Whether "Sync this workspace" is offered: a local workspace, and a server with accounts or a host with none. */
export function canSyncWorkspace(workspace: Pick<LocalWorkspace, 'server'>, hasUsers: boolean, native: boolean, serverAddress: string | null): boolean {
  if (workspace.server) return false;
  return hasUsers || (native && serverAddress === null);
}

export function useSyncThisWorkspace(openWorkspaceId: string | null): {
  canSync(workspace: Target): boolean;
  syncThis(workspace: Target): void;
  upload(workspace: Target): void;
  dialogs: ReactNode;
} {
  const info = useServerInfo();
  const session = useSession();
  const router = useRouter();
  const client = useQueryClient();
  const { ctx, workspaces } = useStore();
  const [uploading, setUploading] = useState<Target | null>(null);
  const [connecting, setConnecting] = useState<Target | null>(null);
  const hasUsers = info.data?.hasUsers === true;
  const user = session.data?.user ?? null;

  const onConnected = useCallback(() => {
    if (connecting) rememberPendingUpload(connecting.id);
    setConnecting(null);
    router.history.push('/sign-in');
  }, [connecting, router]);
  const connection = useConnectServer({ onConnected });

  const canSync = (workspace: Target) => canSyncWorkspace(workspace, hasUsers, isNativeApp(), getServerUrl());
  const upload = (workspace: Target) => setUploading(workspace);
  const syncThis = (workspace: Target) => {
    if (!hasUsers) return setConnecting(workspace);
    if (user) return setUploading(workspace);
    rememberPendingUpload(workspace.id);
    router.history.push('/sign-in');
  };

  const dialogs = (
    <>
      {uploading && (
        <UploadDialog
          open
          onOpenChange={(open) => !open && setUploading(null)}
          name={uploading.name}
          canUpload={user !== null}
          upload={(asCopy) => runUpload(ctx, workspaces, client, uploading, user!.id, asCopy)}
          onUploaded={(result) => {
            if (!result.copied && result.workspaceId === openWorkspaceId) location.reload();
            else router.history.push('/w/' + encodeURIComponent(result.workspaceId));
          }}
        />
      )}
      {connecting && isNativeApp() && (
        <Dialog open onOpenChange={(open) => !open && setConnecting(null)}>
          <DialogContent title={CONNECT_DIALOG_TEXT.title(connecting.name)} description={CONNECT_DIALOG_TEXT.text} size="md" closeButton>
            <div className="mt-4">
              <ServerConnectForm connect={connection.connect} busy={connection.busy} error={connection.error} />
            </div>
          </DialogContent>
        </Dialog>
      )}
    </>
  );
  return { canSync, syncThis, upload, dialogs };
}
