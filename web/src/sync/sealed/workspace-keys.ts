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
