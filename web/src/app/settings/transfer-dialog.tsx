// Handing a server workspace to another member: pick the new owner, then confirm.
import { useEffect, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { toast } from 'sonner';
import { useSession } from '../../session/use-session';
import { Button } from '../../ui/button';
import { Dialog, DialogContent } from '../../ui/dialog';
import { memberErrorText } from '../../workspaces/member-errors';
import { listWorkspaceMembers, memberLabel, transferWorkspace, type WorkspaceMember } from '../../workspaces/server-workspaces';
import { serverWorkspacesKey } from '../../workspaces/use-server-workspaces';
import { useWorkspace } from '../../workspaces/workspace-provider';

export function TransferDialog({ name, onClose }: { name: string; onClose: () => void }) {
  const { workspaceId, refreshAccess } = useWorkspace();
  const session = useSession();
  const client = useQueryClient();
  const me = session.data?.user.id ?? null;
  const [members, setMembers] = useState<WorkspaceMember[] | null>(null);
  const [picked, setPicked] = useState('');
  const [step, setStep] = useState<'pick' | 'confirm'>('pick');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    listWorkspaceMembers(workspaceId).then(
      (list) => live && setMembers(list.filter((member) => member.userId !== me && member.role !== 'owner')),
      (failure: unknown) => live && (setMembers([]), setError(memberErrorText(failure))),
    );
    return () => {
      live = false;
    };
  }, [workspaceId, me]);

  const chosen = members?.find((member) => member.userId === picked) ?? null;

  async function transfer() {
    if (!chosen) return;
    setBusy(true);
    setError(null);
    try {
      await transferWorkspace(workspaceId, chosen.userId);
    } catch (failure) {
      setError(memberErrorText(failure));
      setBusy(false);
      return;
    }
    toast.success(`${memberLabel(chosen)} is now the owner`);
    void client.invalidateQueries({ queryKey: serverWorkspacesKey(me) });
    refreshAccess?.();
    onClose();
  }

  const placeholder = members === null ? 'Loading…' : members.length === 0 ? 'No other member to hand it to' : 'Choose a member';
  return (
    <Dialog open onOpenChange={(open) => !open && !busy && onClose()}>
      <DialogContent data-dialog="transfer-ownership" title={`Transfer ownership of ${name}`} size="md">
        {step === 'pick' ? (
          <>
            <p className="mt-2 text-sm opacity-70">Pick the member who becomes the owner. Only the owner can delete the workspace or hand it on.</p>
            <label className="mt-4 flex flex-col gap-1.5 text-sm">
              New owner
              <select
                className="rounded-md border border-black/15 bg-transparent px-3 py-1.5 dark:border-white/20"
                value={picked}
                onChange={(event) => setPicked(event.target.value)}
                disabled={!members || members.length === 0}
              >
                <option value="">{placeholder}</option>
                {members?.map((member) => (
                  <option key={member.userId} value={member.userId}>{`${memberLabel(member)} (${member.email})`}</option>
                ))}
              </select>
            </label>
          </>
        ) : (
          <p className="mt-2 text-sm">{`${chosen ? memberLabel(chosen) : ''} will own this workspace and can delete it. You become an admin.`}</p>
        )}
        {error && (
          <p role="alert" className="mt-3 text-sm text-red-600">
            {error}
          </p>
        )}
        <div className="mt-5 flex justify-end gap-2">
          {step === 'pick' ? (
            <>
              <Button variant="ghost" onClick={onClose}>
                Cancel
              </Button>
              <Button disabled={!chosen} onClick={() => setStep('confirm')}>
                Continue
              </Button>
            </>
          ) : (
            <>
              <Button variant="ghost" disabled={busy} onClick={() => setStep('pick')}>
                Back
              </Button>
              <Button disabled={busy} onClick={() => void transfer()}>
                {busy ? 'Transferring…' : 'Transfer ownership'}
              </Button>
            </>
          )}
        </div>
      </DialogContent>
    </Dialog>
  );
}
