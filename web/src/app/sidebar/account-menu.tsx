// The sidebar footer's account menu, shown only while someone is signed in: an avatar with the person's initial and
// name, opening a menu with who they are, their role in a synced workspace, Settings, Members and Sign out.
import { useEffect, useState } from 'react';
import { DropdownMenu } from '../../ui/dropdown-menu';
import type { MenuEntry } from '../../ui/menu-entries';
import type { WorkspaceAccount } from '../../workspaces/workspace-account';
import { LABEL_FADE } from './label-fade';

/** The first character of the name, else of the e-mail, else "?", in upper case. */
export function avatarInitial(name: string, email: string): string {
  const first = Array.from(name.trim())[0] ?? Array.from(email.trim())[0] ?? '?';
  return first.toUpperCase();
}

/** "{role} in {workspace}", only for a member of a synced workspace who is not its owner. */
export function roleLine(account: WorkspaceAccount): string | null {
  return account.synced && !account.owner ? account.roleLabel + ' in ' + account.workspaceName : null;
}

export interface AccountMenuProps {
  account: WorkspaceAccount;
  /** The workspace's base path, "/w/{id}". */
  base: string;
  labels: boolean;
  navigate(path: string): void;
  onHold?: () => () => void;
}

export function AccountMenu({ account, base, labels, navigate, onHold }: AccountMenuProps) {
  const shown = account.name.trim() || account.email.trim();
  const role = roleLine(account);
  const entries: MenuEntry[] = [
    { label: 'Settings', onSelect: () => navigate(base + '/settings') },
    ...(account.synced && !account.removed ? [{ label: 'Members', onSelect: () => navigate(base + '/settings/members') }] : []),
    { kind: 'separator' },
    { label: 'Sign out', disabled: account.signingOut, onSelect: () => account.onSignOut() },
  ];
  const [open, setOpen] = useState(false);
  // An open menu keeps a hover-expanded sidebar from collapsing under it.
  useEffect(() => (open ? onHold?.() : undefined), [open, onHold]);
  return (
    <DropdownMenu
      side="top"
      open={open}
      onOpenChange={setOpen}
      entries={entries}
      header={
        <div data-account-header="" className="px-2 py-1.5">
          {account.name.trim() && <div className="truncate text-sm font-medium">{account.name}</div>}
          {account.email.trim() && <div className="truncate text-xs opacity-70">{account.email}</div>}
          {role && <div className="mt-0.5 truncate text-xs opacity-60">{role}</div>}
          <div className="-mx-1 mt-1.5 h-px bg-black/10 dark:bg-white/10" />
        </div>
      }
      trigger={
        <button
          type="button"
          aria-label={labels ? undefined : shown || 'Account'}
          className="flex h-[29px] w-full items-center gap-2 rounded-md px-2 text-left text-sm outline-none hover:bg-black/[0.04] focus-visible:ring-2 focus-visible:ring-blue-500"
        >
          <span aria-hidden="true" className="flex h-5 w-5 shrink-0 items-center justify-center rounded-full bg-neutral-700 text-[10px] font-semibold text-white">
            {avatarInitial(account.name, account.email)}
          </span>
          {labels && <span className={`min-w-0 flex-1 truncate ${LABEL_FADE}`}>{shown}</span>}
        </button>
      }
    />
  );
}
