// The settings pages' visibility input for the current workspace, and whether the answers it needs are in.
import { getNativePlatform } from '../../session/connection';
import { useServerInfo, useSession } from '../../session/use-session';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';
import type { SettingsVisibility } from './settings-pages';

export function useSettingsVisibility(): { visibility: SettingsVisibility; loaded: boolean } {
  const server = useServerInfo();
  const session = useSession();
  const { info } = useWorkspace();
  const access = useWorkspaceAccess();
  const hasUsers = server.data?.hasUsers === true;
  // Without accounts nobody waits for a session that will never be asked for.
  const loaded = server.status !== 'pending' && (!hasUsers || session.status !== 'pending');
  const platform = getNativePlatform();
  const kind: string | undefined = platform?.kind;
  return {
    loaded,
    visibility: {
      hasUsers,
      signedIn: hasUsers && Boolean(session.data),
      onServer: info.server === true,
      syncEnabled: access.syncEnabled,
      native: platform !== null && platform !== undefined,
      mobileApp: kind === 'android' || kind === 'ios',
      e2ee: server.data?.features?.e2ee === true,
    },
  };
}
