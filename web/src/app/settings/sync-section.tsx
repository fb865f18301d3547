// The settings page "sync": what this workspace's sync can be, by the first case that applies — setting sync up,
// uploading a local workspace, a copy whose access was lost, a copy kept after signing out, or the sync status.
import { useState, useSyncExternalStore, type ReactNode } from 'react';
import { Link, useRouter } from '@tanstack/react-router';
import { getServerUrl, isNativeApp } from '../../session/connection';
import { useServerInfo, useSession } from '../../session/use-session';
import { syncStatusLabel } from '../../sync/sync-status';
import { Button } from '../../ui/button';
import { rememberPendingUpload } from '../../workspaces/pending-upload';
import { removeLocalWorkspace } from '../../workspaces/remove-local';
import { useStore } from '../../workspaces/store-context';
import { useSyncThisWorkspace } from '../../workspaces/upload/sync-this-workspace';
import { useSyncConnection } from '../../workspaces/workspace-sync';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';
import { useBackupChoice } from '../backup/backup-choice-dialog';
import { useBackupDownload } from '../backup/use-backup-download';

export const SYNC_TEXT = {
  unreachable: (server: string) => `Can't reach ${server}`,
  unreachableText: 'Your notes are safe on this device. Sync can be set up when the server answers again.',
  onlyHere: 'This workspace is only on this device',
  turnOn: 'Turn on sync to keep it on all your devices, with Norvane Cloud or your own server.',
  setUp: 'Set up sync',
  uploadText: 'Upload it to your self-hosted server to sync it to every device you sign in on.',
  upload: 'Upload to self-hosted server',
  signInText: 'Sign in to upload it to your self-hosted server.',
  signIn: 'Sign in',
  removedTitle: 'You no longer have access to this workspace',
  removedText: "The copy on this device is read-only and won't sync. Nothing is deleted until you remove it.",
  download: 'Download a copy',
  remove: 'Remove from this device',
  removeFailed: "Couldn't remove this workspace from this browser.",
  readOnly: 'Read-only',
  readOnlyText: 'These notes were kept on this device after you signed out. Sign in to edit and sync them.',
};

export type SyncCase = 'none' | 'unreachable' | 'set-up' | 'upload' | 'sign-in-to-upload' | 'removed' | 'signed-out' | 'status';

export interface SyncCaseInputs {
  hasUsers: boolean;
  /** The server information could not be loaded. */
  infoFailed: boolean;
  native: boolean;
  serverAddress: string | null;
  server: boolean;
  signedIn: boolean;
  reason: string | null;
}

/** The first case that applies. */
export function syncCase(inputs: SyncCaseInputs): SyncCase {
  if (!inputs.hasUsers) {
    if (inputs.server || !inputs.native) return 'none';
    if (inputs.serverAddress !== null) return inputs.infoFailed ? 'unreachable' : 'none';
    return 'set-up';
  }
  if (!inputs.server) return inputs.signedIn ? 'upload' : 'sign-in-to-upload';
  if (inputs.reason === 'removed') return 'removed';
  if (inputs.reason === 'signed-out' || inputs.reason === 'other-account') return 'signed-out';
  return 'status';
}

function Card({ title, text, children }: { title: string; text?: string; children?: ReactNode }) {
  return (
    <section data-section="sync" className="flex flex-col gap-2 rounded-lg border border-black/10 p-4 dark:border-white/15">
      <h2 className="text-sm font-semibold">{title}</h2>
      {text && <p className="text-sm opacity-70">{text}</p>}
      {children && <div className="flex flex-wrap gap-2">{children}</div>}
    </section>
  );
}

function StatusCard() {
  const sync = useSyncConnection();
  const subscribe = (listener: () => void) => (sync ? sync.status.subscribe(listener) : () => {});
  const status = useSyncExternalStore(subscribe, () => sync?.status.get() ?? 'connecting');
  const pending = useSyncExternalStore((l) => (sync ? sync.pending.subscribe(l) : () => {}), () => sync?.pending.get() ?? 0);
  return <Card title={syncStatusLabel(status, { pending, progress: null }).label} />;
}

export function SyncSection() {
  const { workspaceId, info } = useWorkspace();
  const access = useWorkspaceAccess();
  const server = useServerInfo();
  const session = useSession();
  const { ctx, workspaces } = useStore();
  const router = useRouter();
  const sync = useSyncThisWorkspace(workspaceId);
  const { askBackupChoice, dialog } = useBackupChoice();
  const { busy: downloading, downloadBackup } = useBackupDownload(askBackupChoice);
  const [removing, setRemoving] = useState(false);
  const [removeError, setRemoveError] = useState<string | null>(null);
  const address = getServerUrl();
  const which = syncCase({
    hasUsers: server.data?.hasUsers === true,
    infoFailed: server.isError,
    native: isNativeApp(),
    serverAddress: address,
    server: info.server === true,
    signedIn: Boolean(session.data?.user),
    reason: access.reason,
  });

  async function remove() {
    setRemoving(true);
    setRemoveError(null);
    try {
      await removeLocalWorkspace(ctx.store, workspaces, workspaceId);
      router.history.replace('/');
    } catch {
      setRemoveError(SYNC_TEXT.removeFailed);
      setRemoving(false);
    }
  }

  let card: ReactNode = null;
  if (which === 'unreachable') card = <Card title={SYNC_TEXT.unreachable(address ?? '')} text={SYNC_TEXT.unreachableText} />;
  if (which === 'set-up') {
    card = (
      <Card title={SYNC_TEXT.onlyHere} text={SYNC_TEXT.turnOn}>
        <Button onClick={() => sync.syncThis(info)}>{SYNC_TEXT.setUp}</Button>
      </Card>
    );
  }
  if (which === 'upload') {
    card = (
      <Card title={SYNC_TEXT.onlyHere} text={SYNC_TEXT.uploadText}>
        <Button onClick={() => sync.upload(info)}>{SYNC_TEXT.upload}</Button>
      </Card>
    );
  }
  if (which === 'sign-in-to-upload') {
    card = (
      <Card title={SYNC_TEXT.onlyHere} text={SYNC_TEXT.signInText}>
        <Link to="/sign-in" onClick={() => rememberPendingUpload(workspaceId)} className="text-sm underline">
          {SYNC_TEXT.signIn}
        </Link>
      </Card>
    );
  }
  if (which === 'removed') {
    card = (
      <Card title={SYNC_TEXT.removedTitle} text={SYNC_TEXT.removedText}>
        <Button variant="outline" disabled={downloading} onClick={() => void downloadBackup()}>
          {SYNC_TEXT.download}
        </Button>
        {!removing && <Button onClick={() => void remove()}>{SYNC_TEXT.remove}</Button>}
        {removeError && (
          <p role="alert" className="w-full text-sm text-red-600">
            {removeError}
          </p>
        )}
      </Card>
    );
  }
  if (which === 'signed-out') {
    card = (
      <Card title={SYNC_TEXT.readOnly} text={SYNC_TEXT.readOnlyText}>
        <Link to="/sign-in" className="text-sm underline">
          {SYNC_TEXT.signIn}
        </Link>
      </Card>
    );
  }
  if (which === 'status') card = <StatusCard />;
  return (
    <>
      {card}
      {sync.dialogs}
      {dialog}
    </>
  );
}
