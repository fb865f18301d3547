// Gives the open workspace's screens the signed-in account (the sidebar's account menu reads it) and places the
// sign-out dialog its "Sign out" opens.
import { useMemo, type ReactNode } from 'react';
import { useSession } from '../../session/use-session';
import { roleLabel } from '../../workspaces/members/role-labels';
import type { WorkspaceAccount } from '../../workspaces/workspace-account';
import { useWorkspace, WorkspaceValueProvider } from '../../workspaces/workspace-provider';
import { useSignOutDialog } from './sign-out-dialog';

export function WithWorkspaceAccount({ children }: { children: ReactNode }) {
  const value = useWorkspace();
  const user = useSession().data?.user ?? null;
  const { signOut, pending, dialog } = useSignOutDialog();
  const { info } = value;
  const account = useMemo<WorkspaceAccount | undefined>(
    () =>
      user
        ? {
            name: user.name ?? '',
            email: user.email ?? '',
            owner: info.role === 'owner' || !info.server,
            roleLabel: info.role ? roleLabel(info.role) : '',
            workspaceName: info.name,
            synced: info.server === true && info.accountId === user.id,
            removed: info.removed === true,
            signingOut: pending,
            onSignOut: signOut,
          }
        : undefined,
    [user, info, pending, signOut],
  );
  const withAccount = useMemo(() => ({ ...value, account }), [value, account]);
  return (
    <WorkspaceValueProvider value={withAccount}>
      {children}
      {dialog}
    </WorkspaceValueProvider>
  );
}
