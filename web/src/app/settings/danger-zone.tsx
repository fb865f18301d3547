// The "Danger zone" of a workspace's general settings: deleting a workspace kept only here, or, for the owner of a
// server workspace, handing it on or deleting it for everyone.
import { useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { useRouter } from '@tanstack/react-router';
import { toast } from 'sonner';
import { useSession } from '../../session/use-session';
import { Button } from '../../ui/button';
import { Dialog, DialogContent } from '../../ui/dialog';
import { TextInput } from '../../ui/text-input';
import { clearBeingRemoved, markBeingRemoved } from '../../workspaces/being-removed';
import { memberErrorText } from '../../workspaces/member-errors';
import { removeLocalWorkspace } from '../../workspaces/remove-local';
import { deleteServerWorkspace } from '../../workspaces/server-workspaces';
import { useStore } from '../../workspaces/store-context';
import { serverWorkspacesKey } from '../../workspaces/use-server-workspaces';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';
import { CardSection } from '../shell/screen-layout';
import { TransferDialog } from './transfer-dialog';

export const DANGER_TEXT = {
  title: 'Danger zone',
  delete: 'Delete workspace',
  deleting: 'Deleting…',
  localNote: 'Deletes every page and file on this device. It has never synced, so there is no other copy. This cannot be undone.',
  serverNote: 'Deletes every page and file for everyone. This cannot be undone.',
  transfer: 'Transfer ownership',
  transferNote: 'Another member becomes the owner. You stay on as an admin.',
  localBody:
    'Every page and file is deleted from this device. It has never synced, so there is no other copy. This cannot be undone. Download a backup first if you might want it.',
  serverBody:
    'Every page and file is deleted for everyone in this workspace, and their copies can no longer sync. This cannot be undone. Download a backup first if you might want it.',
  deleted: 'Workspace deleted',
  localFailed: "Couldn't delete this workspace.",
  removeFailed: "Couldn't remove this workspace from this browser.",
};

function Row({ title, note, children }: { title: string; note: string; children: React.ReactNode }) {
  return (
    <div className="flex flex-wrap items-center gap-3 py-3">
      <div className="min-w-0 flex-1">
        <p className="text-sm font-medium">{title}</p>
        <p className="mt-0.5 text-sm opacity-70">{note}</p>
      </div>
      {children}
    </div>
  );
}

export function DangerZone() {
  const { info, indexDoc } = useWorkspace();
  const { syncEnabled } = useWorkspaceAccess();
  const session = useSession();
  const [dialog, setDialog] = useState<'delete' | 'transfer' | null>(null);
  const owner = info.server === true && info.role === 'owner' && syncEnabled && Boolean(session.data);
  if (info.server && !owner) return null;
  const settingsName = indexDoc.getMap('settings').get('name');
  const name = typeof settingsName === 'string' && settingsName.trim() ? settingsName : info.name;
  return (
    <CardSection>
      <section data-section="danger-zone" aria-label={DANGER_TEXT.title}>
        <h2 className="text-base font-semibold text-red-700 dark:text-red-400">{DANGER_TEXT.title}</h2>
        {owner && (
          <Row title={DANGER_TEXT.transfer} note={DANGER_TEXT.transferNote}>
            <Button variant="outline" onClick={() => setDialog('transfer')}>
              {DANGER_TEXT.transfer}
            </Button>
          </Row>
        )}
        <Row title={DANGER_TEXT.delete} note={info.server ? DANGER_TEXT.serverNote : DANGER_TEXT.localNote}>
          <Button variant="destructive" onClick={() => setDialog('delete')}>
            {DANGER_TEXT.delete}
          </Button>
        </Row>
      </section>
      {dialog === 'delete' && <DeleteDialog name={name} onClose={() => setDialog(null)} />}
      {dialog === 'transfer' && <TransferDialog name={name} onClose={() => setDialog(null)} />}
    </CardSection>
  );
}

function DeleteDialog({ name, onClose }: { name: string; onClose: () => void }) {
  const { workspaceId, info } = useWorkspace();
  const { ctx, workspaces } = useStore();
  const client = useQueryClient();
  const router = useRouter();
  const [typed, setTyped] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const matches = name.trim() !== '' && typed.trim() === name;

  async function confirm() {
    setBusy(true);
    setError(null);
    if (info.server) {
      // Losing access to a workspace one deletes is no news: the access-lost dialog stays away meanwhile.
      markBeingRemoved(workspaceId);
      try {
        await deleteServerWorkspace(workspaceId, typed.trim());
      } catch (failure) {
        clearBeingRemoved(workspaceId);
        setError(memberErrorText(failure));
        setBusy(false);
        return;
      }
      toast.success(DANGER_TEXT.deleted);
      void client.invalidateQueries({ queryKey: serverWorkspacesKey(info.accountId ?? null) });
    }
    try {
      await removeLocalWorkspace(ctx.store, workspaces, workspaceId);
      if (!info.server) toast.success(DANGER_TEXT.deleted);
      router.history.replace('/');
    } catch {
      setError(info.server ? DANGER_TEXT.removeFailed : DANGER_TEXT.localFailed);
      setBusy(false);
    } finally {
      clearBeingRemoved(workspaceId);
    }
  }

  return (
    <Dialog open onOpenChange={(open) => !open && !busy && onClose()}>
      <DialogContent data-dialog="delete-workspace" title={`Delete ${name}?`} description={info.server ? DANGER_TEXT.serverBody : DANGER_TEXT.localBody} size="md">
        <label className="mt-4 flex flex-col gap-1.5 text-sm">
          <span>
            Type <strong>&ldquo;{name}&rdquo;</strong> to confirm
          </span>
          <TextInput label={`Type "${name}" to confirm`} value={typed} onChange={(event) => setTyped(event.target.value)} autoComplete="off" />
        </label>
        {error && (
          <p role="alert" className="mt-3 text-sm text-red-600">
            {error}
          </p>
        )}
        <div className="mt-5 flex justify-end gap-2">
          <Button variant="ghost" disabled={busy} onClick={onClose}>
            Cancel
          </Button>
          <Button variant="destructive" disabled={!matches || busy} onClick={() => void confirm()}>
            {busy ? DANGER_TEXT.deleting : DANGER_TEXT.delete}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
