// Workspaces (and accounts) this person is removing from the device right now: losing access to them is expected,
// so the access-lost dialog stays away.
import { useSyncExternalStore } from 'react';

const removing = new Set<string>();
const listeners = new Set<() => void>();

function changed(): void {
  for (const listener of [...listeners]) listener();
}

export function markBeingRemoved(id: string): void {
  removing.add(id);
  changed();
}

export function clearBeingRemoved(id: string): void {
  if (removing.delete(id)) changed();
}

export function isBeingRemoved(id: string): boolean {
  return removing.has(id);
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Whether any of these ids (the workspace, its account) is being removed. */
export function useBeingRemoved(...ids: Array<string | undefined>): boolean {
  return useSyncExternalStore(subscribe, () => ids.some((id) => id !== undefined && removing.has(id)));
}
