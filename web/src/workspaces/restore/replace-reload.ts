// After a backup replaced a workspace, every tab that still holds its documents holds the old content: written now,
// it would merge back into the restored pages. Each such tab drops them unwritten and reloads from the store.
import { discardDocManagers, flushAllDocManagers, holdsWorkspace } from '../../documents/doc-manager';
import { RESTORED_SESSION_KEY } from './restore-flow';

const CHANNEL = 'quillbranch:restore';

/** "replacing" before the store is written (write what you hold now), "replaced" after it (drop it and reload). */
interface ReplaceMessage {
  t: 'replacing' | 'replaced';
  workspaceId: string;
}

function isReplaceMessage(data: unknown): data is ReplaceMessage {
  const message = data as ReplaceMessage | null;
  return !!message && typeof message === 'object' && (message.t === 'replacing' || message.t === 'replaced') && typeof message.workspaceId === 'string';
}

function post(message: ReplaceMessage): void {
  const channel = openChannel();
  channel?.postMessage(message);
  channel?.close();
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

/**
 * A restore is about to replace the workspace: every tab writes its pending edits now, while the backup is still
 * being read, so that none lands after the restored content. Resolves when this tab's are written.
 */
export async function flushBeforeReplace(workspaceId: string): Promise<void> {
  post({ t: 'replacing', workspaceId });
  await flushAllDocManagers();
}

/** This tab restored over the workspace: tell the others, then drop and reload here when this tab holds it. */
export function reloadAfterReplace(workspaceId: string, target: ReloadTarget = browserTarget): void {
  post({ t: 'replaced', workspaceId });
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
    if (!isReplaceMessage(event.data)) return;
    const { t, workspaceId } = event.data;
    if (t === 'replacing') {
      if (holdsWorkspace(workspaceId)) void flushAllDocManagers();
      return;
    }
    if (!holdsWorkspace(workspaceId) && target.shownWorkspaceId() !== workspaceId) return;
    discardDocManagers(workspaceId);
    target.reload();
  };
  return () => channel.close();
}
