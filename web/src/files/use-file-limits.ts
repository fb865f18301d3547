// The open workspace's upload limit and images-only rule, from its sync setting and the server information.
import { useServerInfo } from '../session/use-session';
import { useWorkspace } from '../workspaces/workspace-provider';
import { imagesOnlyServer, uploadLimit } from './limits';

function useSyncInputs() {
  const { info } = useWorkspace();
  const server = useServerInfo();
  return { syncs: info.server === true, data: server.data };
}

export function useMaxFileBytes(): number {
  const { syncs, data } = useSyncInputs();
  return uploadLimit(syncs, data);
}

export function useImagesOnly(): boolean {
  const { syncs, data } = useSyncInputs();
  return imagesOnlyServer(syncs, data);
}
