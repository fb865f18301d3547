// The workspace layout: the provider around the shell, which holds the child screen. Keyed by the workspace id
// by its route, so another workspace mounts everything anew.
import { Outlet } from '@tanstack/react-router';
import { AppShell } from '../shell/app-shell';
import { ProtectBannerWithBackup } from '../backup/protect-banner-backup';
import { StoredIconProvider } from '../shell/stored-icons';
import { WorkspaceProvider } from '../../workspaces/workspace-provider';
import { WhatsNewAuto } from '../../updates/whats-new';
import { AccessLostDialog } from '../access/access-lost-dialog';
import { WithWorkspaceAccount } from '../account/workspace-account';
import { CommandPalette } from '../palette/command-palette';
import { ShortcutKeys } from '../shortcuts/shortcut-keys';
import { ImageViewerHost } from '../image-viewer/image-viewer-host';

export function WorkspaceFrame({ workspaceId }: { workspaceId: string }) {
  return (
    <WorkspaceProvider workspaceId={workspaceId}>
      <WithWorkspaceAccount>
        <StoredIconProvider>
          <AppShell protectBanner={<ProtectBannerWithBackup />}>
            <Outlet />
            <CommandPalette />
            <ShortcutKeys />
          </AppShell>
        </StoredIconProvider>
        <ImageViewerHost />
        <WhatsNewAuto />
        <AccessLostDialog />
      </WithWorkspaceAccount>
    </WorkspaceProvider>
  );
}
