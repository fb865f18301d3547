// The chat panel as the workspace frame hosts it: the pane beside the page with the editor's selected blocks, the
// floating button that opens it, and the chat screen of the "/w/$workspaceId/chat" route.
import { useRouterState } from '@tanstack/react-router';
import { getNode, isInTrash } from '../../documents/tree-queries';
import type { AiSelection } from '../../navigation/shell-state/use-shell';
import { useShell } from '../../navigation/shell-state/use-shell';
import { useValue } from '../../navigation/shell-state/value-store';
import { useWorkspace } from '../../workspaces/workspace-provider';
import { ChatPanel, type ChatBlockContext } from './chat-panel';

const PAGE_ROUTE = /\/w\/[^/]+\/p\/([^/]+)\/?$/;

/** The route's page when it is a page the AI may read: not end-to-end encrypted and not in the trash. */
export function useCurrentChatPage(): string | undefined {
  const { indexDoc } = useWorkspace();
  const path = useRouterState({ select: (state) => state.location.pathname });
  const match = PAGE_ROUTE.exec(path);
  if (!match) return undefined;
  const id = decodeURIComponent(match[1]!);
  const node = getNode(indexDoc, id);
  return node && node.kind === 'page' && !node.encrypted && !isInTrash(indexDoc, id) ? id : undefined;
}

function blockContextOf(selection: AiSelection | null): ChatBlockContext | null {
  if (!selection) return null;
  const text = (value: unknown) => (typeof value === 'string' ? value : '');
  return {
    requestId: selection.requestId,
    pageId: text(selection.pageId),
    pageTitle: text(selection.pageTitle),
    blockCount: typeof selection.blockCount === 'number' ? selection.blockCount : 0,
    markdown: text(selection.markdown),
    preview: text(selection.preview),
  };
}

export function ChatPane() {
  const { aiPane } = useShell();
  const selection = useValue(aiPane.selection);
  const currentPageId = useCurrentChatPage();
  return (
    <ChatPanel
      variant="pane"
      currentPageId={currentPageId}
      blockContext={blockContextOf(selection)}
      onClearBlockContext={aiPane.clearSelection}
      onClosePane={aiPane.close}
    />
  );
}

export function ChatScreen() {
  return <ChatPanel variant="page" />;
}
