// "/w/$workspaceId/": the workspace home, or one folder's contents with `folder`.
import { useSearch } from '@tanstack/react-router';
import { FolderView } from '../folder-view/folder-view';
import { NotFoundScreen } from './not-found';

export function WorkspaceHome() {
  const { folder } = useSearch({ strict: false }) as { folder?: string };
  return <FolderView key={folder ?? ''} folderId={folder ?? null} notFound={<NotFoundScreen />} />;
}
