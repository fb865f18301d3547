// The "Members" section of a workspace's settings: who is in and their roles, who holds the workspace's keys and who
// waits for them, pending invites for managers, and leaving for everyone but the owner. Shown by the settings page
// only for a syncing server workspace with a session.
import { useEffect, useRef, useState } from 'react';
import { Button } from '../../ui/button';
import { Dialog, DialogContent } from '../../ui/dialog';
import { showErrorNotice, showNotice } from '../../ui/notice';
import { OFFERED_ROLES, type Member, type OfferedRole, type PendingInvite } from './member-calls';
import { useInvites, useMemberChanges, useMembers } from './member-queries';
import { expiryLabel, initialOf } from './members-logic';
import { memberErrorText } from '../member-errors';
import { CopyLink, InviteDialog } from './invite-dialog';
import { LocalRemovalError } from './leave-workspace';
import { roleLabel } from './role-labels';
import { KeyholderBadge, lastKeyholderWarning, WaitingForAccess, type MemberKeys } from './member-keys';

export const MEMBERS_TEXT = {
  heading: 'People in this workspace',
  managerNote: 'Owners and admins invite people and set what they can do.',
  memberNote: 'Everyone here can see this list.',
  invite: 'Invite people',
  loadFailed: 'Members could not be loaded',
  loadFailedText: 'Check your connection and try again.',
  retry: 'Retry',
  you: '(you)',
  roleOf: (name: string) => `Role of ${name}`,
  remove: 'Remove',
  removeOf: (name: string) => `Remove ${name}`,
  pending: 'Pending invites',
  renew: 'Renew link',
  revoke: 'Revoke',
  leave: 'Leave workspace',
  leaveNote: 'Its pages will be removed from this device. You can be invited again.',
  nowRole: (name: string, role: string) => `${name} is now ${role.toLowerCase()}`,
  removeTitle: (name: string | null) => (name ? `Remove ${name}?` : 'Remove this person?'),
  removeText: (workspace: string) => `They lose access to ${workspace} right away. Pages they wrote stay.`,
  removed: (name: string) => `${name} was removed`,
  leaveTitle: (workspace: string) => `Leave ${workspace}?`,
  leaveText: 'Its pages will be removed from this device. You can only come back if someone invites you again.',
  renewedTitle: 'Copy the new link now',
  renewedText: (address: string) => `The old link for ${address} no longer works. You won't see this one again.`,
  emailedAgain: (address: string) => `Invite emailed to ${address} again`,
  revoked: (address: string) => `Invite for ${address} revoked`,
  done: 'Done',
  typeToConfirm: (workspace: string) => `Type "${workspace}" to confirm`,
};

export interface MembersSectionProps {
  workspaceId: string;
  workspaceName: string;
  selfId: string;
  canManage: boolean;
  sendsEmail: boolean;
  /** Leaves the workspace: removes oneself on the server, then this device's copy. Rejects with the failure. */
  leave(): Promise<void>;
  /** Scroll the section into view once loaded (the address ended in "#members"). */
  scrollIntoView?: boolean;
  /** The workspace's keys, where encryption is available. */
  keys?: MemberKeys;
}

const shownName = (member: Pick<Member, 'name' | 'email'>) => member.name.trim() || member.email;

export function MembersSection({ workspaceId, workspaceName, selfId, canManage, sendsEmail, leave, scrollIntoView, keys }: MembersSectionProps) {
  const members = useMembers(workspaceId, true);
  const invites = useInvites(workspaceId, canManage);
  const changes = useMemberChanges(workspaceId);
  const [inviting, setInviting] = useState(false);
  const [removing, setRemoving] = useState<Member | null>(null);
  const [leaving, setLeaving] = useState(false);
  const [renewed, setRenewed] = useState<{ email: string; link: string } | null>(null);
  const section = useRef<HTMLElement>(null);
  const scrolled = useRef(false);
  const self = members.data?.find((m) => m.userId === selfId);

  useEffect(() => {
    if (!scrollIntoView || scrolled.current || !members.data) return;
    scrolled.current = true;
    section.current?.scrollIntoView({ block: 'start' });
  }, [scrollIntoView, members.data]);

  function setRole(member: Member, role: OfferedRole) {
    changes.changeRole.mutate(
      { userId: member.userId, role },
      { onSuccess: () => showNotice(MEMBERS_TEXT.nowRole(shownName(member), roleLabel(role))), onError: (e) => showErrorNotice(memberErrorText(e)) },
    );
  }

  async function renew(invite: PendingInvite) {
    try {
      const answer = await changes.renew.mutateAsync(invite.id);
      setRenewed({ email: invite.email, link: answer.link });
      if (answer.emailed) showNotice(MEMBERS_TEXT.emailedAgain(invite.email));
    } catch (failure) {
      showErrorNotice(memberErrorText(failure));
    }
  }

  function revoke(invite: PendingInvite) {
    changes.revoke.mutate(invite.id, { onSuccess: () => showNotice(MEMBERS_TEXT.revoked(invite.email)), onError: (e) => showErrorNotice(memberErrorText(e)) });
  }

  return (
    <section ref={section} id="members" aria-label="Members" className="flex flex-col gap-4">
      <div className="flex items-center justify-between gap-4">
        <div>
          <h2 className="text-sm font-semibold">{MEMBERS_TEXT.heading}</h2>
          <p className="text-xs opacity-70">{canManage ? MEMBERS_TEXT.managerNote : MEMBERS_TEXT.memberNote}</p>
        </div>
        {canManage && <Button onClick={() => setInviting(true)}>{MEMBERS_TEXT.invite}</Button>}
      </div>

      {members.isError && (
        <div role="alert" className="flex items-center justify-between gap-3 rounded-md border border-red-300 p-3 text-sm">
          <div>
            <p className="font-medium">{MEMBERS_TEXT.loadFailed}</p>
            <p className="opacity-70">{MEMBERS_TEXT.loadFailedText}</p>
          </div>
          <Button variant="outline" onClick={() => void members.refetch()}>
            {MEMBERS_TEXT.retry}
          </Button>
        </div>
      )}

      <ul className="flex flex-col divide-y divide-black/5 dark:divide-white/10">
        {members.data?.map((member) => {
          const name = shownName(member);
          const managed = canManage && member.userId !== selfId && member.role !== 'owner';
          return (
            <li key={member.userId} data-member={member.userId} className="flex items-center gap-3 py-2">
              {member.image ? (
                <img src={member.image} alt="" referrerPolicy="no-referrer" className="h-7 w-7 rounded-full" />
              ) : (
                <span aria-hidden="true" className="flex h-7 w-7 items-center justify-center rounded-full bg-black/10 text-xs font-semibold dark:bg-white/15">
                  {initialOf(member.name, member.email)}
                </span>
              )}
              <div className="min-w-0 flex-1">
                <p className="truncate text-sm">
                  {name}
                  {member.userId === selfId && <span className="ml-1.5 opacity-60">{MEMBERS_TEXT.you}</span>}
                  {keys?.available && (
                    <span className="ml-2">
                      <KeyholderBadge userId={member.userId} keys={keys} />
                    </span>
                  )}
                </p>
                <p className="truncate text-xs opacity-60">{member.email}</p>
              </div>
              {managed ? (
                <>
                  <select
                    aria-label={MEMBERS_TEXT.roleOf(name)}
                    className="rounded-md border border-black/15 bg-transparent px-2 py-1 text-sm dark:border-white/20"
                    value={member.role}
                    onChange={(e) => setRole(member, e.target.value as OfferedRole)}
                  >
                    {OFFERED_ROLES.map((r) => (
                      <option key={r} value={r}>
                        {roleLabel(r)}
                      </option>
                    ))}
                  </select>
                  <Button variant="ghost" aria-label={MEMBERS_TEXT.removeOf(name)} onClick={() => setRemoving(member)}>
                    {MEMBERS_TEXT.remove}
                  </Button>
                </>
              ) : (
                <span className="text-xs opacity-70">{roleLabel(member.role)}</span>
              )}
            </li>
          );
        })}
      </ul>

      {keys?.available && <WaitingForAccess waiting={keys.waiting} canApprove={keys.canApprove} approve={keys.approve} />}

      {canManage && invites.data && invites.data.length > 0 && (
        <div className="flex flex-col gap-2">
          <h3 className="text-sm font-semibold">{MEMBERS_TEXT.pending}</h3>
          <ul className="flex flex-col gap-2">
            {invites.data.map((invite) => (
              <li key={invite.id} data-invite={invite.id} className="flex items-center gap-3 text-sm">
                <div className="min-w-0 flex-1">
                  <p className="truncate">{invite.email}</p>
                  <p className="text-xs opacity-60">{`${roleLabel(invite.role)} · ${expiryLabel(invite.expiresAt, Date.now())} · invited by ${invite.inviterName}`}</p>
                </div>
                <Button variant="outline" size="sm" onClick={() => void renew(invite)}>
                  {MEMBERS_TEXT.renew}
                </Button>
                <Button variant="ghost" size="sm" onClick={() => revoke(invite)}>
                  {MEMBERS_TEXT.revoke}
                </Button>
              </li>
            ))}
          </ul>
        </div>
      )}

      {self && self.role !== 'owner' && (
        <div className="flex items-center justify-between gap-4 border-t border-black/5 pt-4 dark:border-white/10">
          <div>
            <p className="text-sm font-medium">{MEMBERS_TEXT.leave}</p>
            <p className="text-xs opacity-70">{MEMBERS_TEXT.leaveNote}</p>
          </div>
          <Button variant="destructive" onClick={() => setLeaving(true)}>
            {MEMBERS_TEXT.leave}
          </Button>
        </div>
      )}

      <InviteDialog
        open={inviting}
        onOpenChange={setInviting}
        workspaceName={workspaceName}
        sendsEmail={sendsEmail}
        send={(emails, role) => changes.invite.mutateAsync({ emails, role })}
      />

      <Question
        open={removing !== null}
        onOpenChange={(open) => !open && setRemoving(null)}
        title={MEMBERS_TEXT.removeTitle(removing ? shownName(removing) : null)}
        text={MEMBERS_TEXT.removeText(workspaceName)}
        warning={removing ? lastKeyholderWarning(keys, removing.userId) : null}
        workspaceName={workspaceName}
        confirm={MEMBERS_TEXT.remove}
        onConfirm={async () => {
          const member = removing!;
          await changes.remove.mutateAsync(member.userId);
          showNotice(MEMBERS_TEXT.removed(shownName(member)));
        }}
      />

      <Question
        open={leaving}
        onOpenChange={setLeaving}
        title={MEMBERS_TEXT.leaveTitle(workspaceName)}
        text={MEMBERS_TEXT.leaveText}
        warning={lastKeyholderWarning(keys, selfId)}
        workspaceName={workspaceName}
        confirm={MEMBERS_TEXT.leave}
        onConfirm={leave}
      />

      <Dialog open={renewed !== null} onOpenChange={(open) => !open && setRenewed(null)}>
        {renewed && (
          <DialogContent title={MEMBERS_TEXT.renewedTitle} description={MEMBERS_TEXT.renewedText(renewed.email)}>
            <div className="mt-4">
              <CopyLink link={renewed.link} label={`Copy link for ${renewed.email}`} />
            </div>
            <div className="mt-5 flex justify-end">
              <Button onClick={() => setRenewed(null)}>{MEMBERS_TEXT.done}</Button>
            </div>
          </DialogContent>
        )}
      </Dialog>
    </section>
  );
}

/**
 * A destructive question whose failure is shown as the member error text and keeps the dialog open. With an
 * encryption warning it also asks for the workspace's name to be typed.
 */
function Question({ open, onOpenChange, title, text, warning = null, workspaceName = '', confirm, onConfirm }: { open: boolean; onOpenChange(open: boolean): void; title: string; text: string; warning?: string | null; workspaceName?: string; confirm: string; onConfirm(): Promise<void> }) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [typed, setTyped] = useState('');
  const named = warning === null || (workspaceName.trim() !== '' && typed.trim() === workspaceName.trim());
  const change = (next: boolean) => {
    if (busy) return;
    setError(null);
    setTyped('');
    onOpenChange(next);
  };
  async function run() {
    setBusy(true);
    setError(null);
    try {
      await onConfirm();
      setTyped('');
      onOpenChange(false);
    } catch (failure) {
      setError(failure instanceof LocalRemovalError ? failure.message : memberErrorText(failure));
    } finally {
      setBusy(false);
    }
  }
  return (
    <Dialog open={open} onOpenChange={change}>
      <DialogContent title={title} description={text}>
        {warning !== null && (
          <div className="mt-3 flex flex-col gap-2 text-sm">
            <p role="alert" className="text-red-700 dark:text-red-400">
              {warning}
            </p>
            <label className="flex flex-col gap-1">
              {MEMBERS_TEXT.typeToConfirm(workspaceName)}
              <input data-confirm-name="" value={typed} onChange={(event) => setTyped(event.target.value)} className="rounded-md border border-black/15 bg-transparent px-2 py-1 dark:border-white/20" />
            </label>
          </div>
        )}
        {error && (
          <p role="alert" className="mt-3 text-sm text-red-600">
            {error}
          </p>
        )}
        <div className="mt-5 flex justify-end gap-2">
          <Button variant="ghost" disabled={busy} onClick={() => change(false)}>
            Cancel
          </Button>
          <Button variant="destructive" disabled={busy || !named} onClick={() => void run()}>
            {confirm}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
