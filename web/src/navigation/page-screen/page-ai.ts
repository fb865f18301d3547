// The page's AI as the editor may use it: the writing help asks through the AI client, on the person's own
// provider or the workspace's server, whichever the settings and the server allow now; selected blocks are handed
// to the shell's chat pane under the same rule.
import { useContext, useMemo, useRef } from 'react';
import { resolveAiMode, streamAssist, useDeviceAiConfig, type DeviceAiConfig, type ServerAi } from '../../assistant/ai-client';
import { getNode } from '../../documents/tree-queries';
import type { EditorAiCallbacks } from '../../editor/core/editor-context';
import { useServerInfo } from '../../session/use-session';
import { ShellContext } from '../shell-state/use-shell';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';

/** Whether the writing help can run: server AI serves synced workspaces only, and never reads a sealed page. */
export function pageAiAvailable(config: DeviceAiConfig, serverAi: ServerAi | null | undefined, onServer: boolean, sealed: boolean): boolean {
  const mode = resolveAiMode(config, serverAi).mode;
  return mode === 'device' || (mode === 'server' && onServer && !sealed);
}

export const ENCRYPTED_PAGE_AI = "AI isn't available on encrypted pages";

/** The reason given when the page's encryption is what keeps the writing help away. */
export function pageAiReason(config: DeviceAiConfig, serverAi: ServerAi | null | undefined, onServer: boolean, sealed: boolean): string | undefined {
  return sealed && !pageAiAvailable(config, serverAi, onServer, sealed) ? ENCRYPTED_PAGE_AI : undefined;
}

export function usePageAi(pageId: string): EditorAiCallbacks {
  const workspace = useWorkspace();
  const access = useWorkspaceAccess();
  // A page drawn outside the workspace frame has no chat pane to hand blocks to.
  const shell = useContext(ShellContext);
  const config = useDeviceAiConfig();
  const serverAi: ServerAi | undefined = useServerInfo().data?.features?.ai;
  // Read when asked, so the editor never has to be rebuilt when a setting changes.
  const live = useRef({ config, serverAi, onServer: access.syncEnabled, shell });
  live.current = { config, serverAi, onServer: access.syncEnabled, shell };
  return useMemo<EditorAiCallbacks>(() => {
    const sealed = () => getNode(workspace.indexDoc, pageId)?.encrypted === true;
    const available = () => {
      const { config: now, serverAi: server, onServer } = live.current;
      return pageAiAvailable(now, server, onServer, sealed());
    };
    return {
      available,
      unavailableReason: () => {
        const { config: now, serverAi: server, onServer } = live.current;
        return pageAiReason(now, server, onServer, sealed());
      },
      chatAvailable: () => live.current.shell !== null && available(),
      askBlocks: (blocks) => live.current.shell?.aiPane.openWithBlocks({ ...blocks, pageId, pageTitle: getNode(workspace.indexDoc, pageId)?.title ?? '' }),
      stream: (request, signal) => {
        // The configuration is loaded afresh there, with the key from its protected store.
        const { serverAi: server, onServer } = live.current;
        const pageTitle = getNode(workspace.indexDoc, pageId)?.title;
        return streamAssist(
          { workspaceId: workspace.workspaceId, serverAi: server, onServer },
          { ...request, ...(pageTitle ? { pageTitle } : {}) },
          signal,
        );
      },
    };
  }, [workspace, pageId]);
}
