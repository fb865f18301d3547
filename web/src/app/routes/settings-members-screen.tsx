// "/w/$workspaceId/settings/members": who is in the workspace and who holds its keys, for a syncing server
// workspace with a session.
import { useRouter, useRouterState } from '@tanstack/react-router';
import { useServerInfo, useSession } from '../../session/use-session';
import { encryptedPageCount } from '../../navigation/encryption/settings-texts';
import { useWorkspaceKeys } from '../../sync/keys/use-workspace-keys';
import { leaveWorkspace } from '../../workspaces/members/leave-workspace';
import type { MemberKeys } from '../../workspaces/members/member-keys';
import { MembersSection } from '../../workspaces/members/members-section';
import { useStore } from '../../workspaces/store-context';
import { useSyncConnection } from '../../workspaces/workspace-sync';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';

export function SettingsMembersScreen() {
  const { workspaceId, info, indexDoc } = useWorkspace();
  const access = useWorkspaceAccess();
  const sync = useSyncConnection();
  const workspaceKeys = useWorkspaceKeys({ workspaceId, synced: info.server === true && sync !== null, readOnly: access.reason !== null, connection: sync });
  const keys: MemberKeys = {
    available: workspaceKeys.available,
    waiting: workspaceKeys.waiting,
    canApprove: workspaceKeys.canApprove,
    keyholders: workspaceKeys.view?.keyholders ?? [],
    keyholderKeys: workspaceKeys.keyholderKeys,
    encryptedPages: encryptedPageCount(indexDoc),
    approve: workspaceKeys.approve,
  };
  const server = useServerInfo();
  const session = useSession();
  const { ctx, workspaces } = useStore();
  const router = useRouter();
  const hash = useRouterState({ select: (state) => state.location.hash });
  const user = session.data?.user ?? null;
  const shown = Boolean(server.data?.hasUsers) && user !== null && info.server === true && access.syncEnabled;
  return (
    <div data-screen="settings-members">
      {shown && user && (
        <MembersSection
          workspaceId={workspaceId}
          workspaceName={info.name}
          selfId={user.id}
          canManage={access.canManage}
          sendsEmail={server.data?.email === true}
          scrollIntoView={hash === 'members'}
          keys={keys}
          leave={() => leaveWorkspace({ workspaceId, selfId: user.id, store: ctx.store, registry: workspaces, goToStart: () => router.history.replace('/') })}
        />
      )}
    </div>
  );
}
