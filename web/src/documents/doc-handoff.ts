// Hand-off of a document manager between screens: the start resolution opens a workspace's documents before the
// workspace screen mounts, parks the manager here, and the screen takes it instead of loading everything again.
import type { DocManager } from './doc-manager';

interface Parked {
  manager: DocManager;
  timer: ReturnType<typeof setTimeout>;
}

const parked = new Map<string, Parked>();

/** Keeps `manager` for the next taker; one not taken within `ttl` ms is destroyed, as is one parked before it. */
export function parkDocManager(workspaceId: string, manager: DocManager, ttl = 10000): void {
  const previous = parked.get(workspaceId);
  if (previous) {
    clearTimeout(previous.timer);
    if (previous.manager !== manager) previous.manager.destroy();
  }
  const timer = setTimeout(() => {
    if (parked.get(workspaceId)?.manager !== manager) return;
    parked.delete(workspaceId);
    manager.destroy();
  }, ttl);
  parked.set(workspaceId, { manager, timer });
}

export function takeDocManager(workspaceId: string): DocManager | undefined {
  const entry = parked.get(workspaceId);
  if (!entry) return undefined;
  clearTimeout(entry.timer);
  parked.delete(workspaceId);
  return entry.manager;
}
