// The keyring a workspace's sealed documents use on this device, and whether its account is locked here.
import { deviceKeyStore } from '../keys/device-key-store';
import { e2eeChannel } from '../keys/e2ee-channel';
import { WorkspaceKeyring } from '../keys/workspace-keyring';
import type { SealedKeyring } from './sealed-docs';

export function workspaceKeyring(accountId: string, workspaceId: string): { keyring: SealedKeyring | null; isLocked?: () => Promise<boolean> } {
  try {
    const store = deviceKeyStore();
    return {
      keyring: new WorkspaceKeyring(store, e2eeChannel(), accountId, workspaceId),
      isLocked: async () => (await store.getAccount(accountId).catch(() => null)) === null,
    };
  } catch {
    // No key storage here (no IndexedDB): encrypted documents stay closed.
    return { keyring: null };
  }
}

const held = new Map<string, { accountId: string; workspaceId: string; value: boolean }>();
let following = false;

function readHeld(key: string): void {
  const entry = held.get(key)!;
  void deviceKeyStore()
    .workspaceEpochs(entry.accountId, entry.workspaceId)
    .then((epochs) => epochs.length > 0, () => false)
    .then((value) => (entry.value = value));
}

/**
 * Whether this device holds a key of the workspace, answered at once from what was last read (false until then);
 * every message about an account reads again.
 */
export function keysHeldNow(accountId: string, workspaceId: string): boolean {
  const key = JSON.stringify([accountId, workspaceId]);
  if (!held.has(key)) {
    held.set(key, { accountId, workspaceId, value: false });
    readHeld(key);
  }
  if (!following) {
    following = true;
    e2eeChannel().subscribe(() => [...held.keys()].forEach(readHeld));
  }
  return held.get(key)!.value;
}
