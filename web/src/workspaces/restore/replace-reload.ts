// After a backup replaced a workspace, every tab that still holds its documents holds the old content: written now,
// it would merge back into the restored pages. Each such tab drops them unwritten and reloads from the store.
import { discardDocManagers, holdsWorkspace } from '../../documents/doc-manager';
import { RESTORED_SESSION_KEY } from './restore-flow';

const CHANNEL = 'quillbranch:restore';

interface ReplacedMessage {
  t: 'replaced';
  workspaceId: string;
}

function isReplaced(data: unknown): data is ReplacedMessage {
  return !!data && typeof data === 'object' && (data as ReplacedMessage).t === 'replaced' && typeof (data as ReplacedMessage).workspaceId === 'string';
}

export interface ReloadTarget {
  reload(): void;
  /** The workspace this tab shows, from its address. */
  shownWorkspaceId(): string | null;
  markRestored(): void;
}

const browserTarget: ReloadTarget = {
  reload: () => location.reload(),
  shownWorkspaceId: () => {
    const match = /^\/w\/([^/]+)/.exec(location.pathname);
    return match ? decodeURIComponent(match[1]) : null;
  },
  markRestored: () => {
    try {
      sessionStorage.setItem(RESTORED_SESSION_KEY, '1');
    } catch {
      // Without session storage the notice is simply not shown.
    }
  },
};

function openChannel(): BroadcastChannel | null {
  return typeof BroadcastChannel === 'undefined' ? null : new BroadcastChannel(CHANNEL);
}

/** This tab restored over the workspace: tell the others, then drop and reload here when this tab holds it. */
export function reloadAfterReplace(workspaceId: string, target: ReloadTarget = browserTarget): void {
  const channel = openChannel();
  channel?.postMessage({ t: 'replaced', workspaceId } satisfies ReplacedMessage);
  channel?.close();
  if (!holdsWorkspace(workspaceId) && target.shownWorkspaceId() !== workspaceId) return;
  discardDocManagers(workspaceId);
  target.markRestored();
  target.reload();
}

/** Follows replaces made in other tabs, for as long as the page lives. */
export function followReplaces(target: ReloadTarget = browserTarget): () => void {
  const channel = openChannel();
  if (!channel) return () => {};
  channel.onmessage = (event: MessageEvent) => {
    if (!isReplaced(event.data)) return;
    const { workspaceId } = event.data;
    if (!holdsWorkspace(workspaceId) && target.shownWorkspaceId() !== workspaceId) return;
    discardDocManagers(workspaceId);
    target.reload();
  };
  return () => channel.close();
}
