// Encrypting and decrypting from the screens: the open workspace's documents, its sync connection, its files and
// its keyring, put together as the page operations take them.
import { useCallback } from 'react';
import { useFiles } from '../../files/files-context';
import { useStore } from '../../workspaces/store-context';
import { useSyncConnection } from '../../workspaces/workspace-sync';
import { useWorkspace } from '../../workspaces/workspace-provider';
import type { CryptResult, Progress } from '../../sync/sealed/crypt-steps';
import { decryptTargets } from '../../sync/sealed/decrypt-targets';
import { encryptTargets, type EpochKey } from '../../sync/sealed/encrypt-targets';
import { sealedCalls } from '../../sync/sealed/sealed-calls';
import { openSealedFile } from '../../sync/sealed/sealed-files';
import type { Target } from '../../sync/sealed/targets';
import { workspaceKeyring } from '../../sync/sealed/workspace-keys';
import type { CryptMode } from './crypt-texts';

export const NO_CONNECTION = 'Go online to change encryption.';
const LOCKED = 'Unlock encrypted pages first.';

export type CryptRun = (mode: CryptMode, targets: Target[], onProgress: Progress) => Promise<CryptResult>;

/** `ensureEpoch`: the workspace's key for new content, made on the server when it has none yet. */
export function useCryptRun(ensureEpoch?: () => Promise<EpochKey>): CryptRun {
  const workspace = useWorkspace();
  const sync = useSyncConnection();
  const files = useFiles();
  const { ctx: handle } = useStore();
  return useCallback<CryptRun>(
    async (mode, targets, onProgress) => {
      const accountId = workspace.info.accountId;
      const { keyring } = accountId ? workspaceKeyring(accountId, workspace.workspaceId) : { keyring: null };
      if (!sync || !keyring) return { total: targets.length, done: 0, error: NO_CONNECTION };
      const store = handle.store;
      const base = {
        workspaceId: workspace.workspaceId,
        index: workspace.indexDoc,
        docs: workspace.docs,
        whenSynced: (name: string, ms: number) => sync.whenConfirmed(name, ms),
        store,
        sealed: sync.sealed,
        files: {
          load: (hash: string) => (files?.source ?? { load: (h: string) => store.getBlob(h) }).load(hash),
          keep: async (file: Blob) => (await store.putBlob(file)).hash,
          upload: async (hash: string, file: Blob) => {
            if (!files?.api) throw new Error(NO_CONNECTION);
            await files.api.uploadBlob(workspace.workspaceId, hash, file);
          },
          open: (file: Blob) => openSealedFile(file, keyring),
        },
        ...sealedCalls(workspace.workspaceId),
      };
      if (mode === 'encrypt') {
        const epoch =
          ensureEpoch ??
          (async () => {
            const current = await keyring.current();
            if (!current) throw new Error(LOCKED);
            return current;
          });
        return encryptTargets({ ...base, ensureEpoch: epoch }, targets, onProgress);
      }
      return decryptTargets({ ...base, canOpen: async () => (await keyring.current()) !== null }, targets, onProgress);
    },
    [workspace, sync, files, handle, ensureEpoch],
  );
}
