// "/w/$workspaceId/": the workspace home, or one folder's contents with `folder`.
import { useSearch } from '@tanstack/react-router';
import { getNode } from '../../documents/tree-queries';
import { displayTitle } from '../../navigation/tree-actions/display-title';
import { useWorkspace } from '../../workspaces/workspace-provider';
import { ScreenStub } from './screen-stub';

export function WorkspaceHome() {
  const { folder } = useSearch({ strict: false }) as { folder?: string };
  const { indexDoc } = useWorkspace();
  const title = folder ? displayTitle(getNode(indexDoc, folder)) : 'All pages';
  return <ScreenStub screen="workspace-home" title={title} />;
}
