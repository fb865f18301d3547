// The workspace layout: the provider around the shell, which holds the child screen. Keyed by the workspace id
// by its route, so another workspace mounts everything anew.
import { Outlet } from '@tanstack/react-router';
import { AppShell } from '../shell/app-shell';
import { WorkspaceProvider } from '../../workspaces/workspace-provider';

export function WorkspaceFrame({ workspaceId }: { workspaceId: string }) {
  return (
    <WorkspaceProvider workspaceId={workspaceId}>
      <AppShell>
        <Outlet />
      </AppShell>
    </WorkspaceProvider>
  );
}
