// People with account keys and devices with their own key stores, on the real test server in Node. Each device
// speaks for its person with that person's token, so several accounts share one process.
import { exportPublicKey, ECDH } from '../../e2ee-core';
import { startSyncWorld, type SyncWorld } from '../../testing/sync-fixture';
import { DeviceKeyStore, memoryKeyBackend } from '../device-key-store';
import { workspaceE2eeCalls } from '../workspace-e2ee-calls';
import { tokenFetch } from './token-fetch';
import type { KeyContext } from '../workspace-keys';

export interface Person {
  id: string;
  token: string;
  name: string;
  publicKey: string;
  privateKey: CryptoKey;
  /** A new device of this person, with an empty key store of its own. */
  device(): Device;
}

export interface Device {
  ctx: KeyContext;
  held(): Promise<number[]>;
  key(epoch: number): Promise<CryptoKey | null>;
}

export interface KeyWorld {
  sync: SyncWorld;
  workspaceId: string;
  person(name: string, role?: string): Promise<Person>;
  /** The key writes sent since `mark()`, as "POST epochs", "POST grants", "PUT anchor". */
  writes(since: number): string[];
  mark(): number;
  close(): Promise<void>;
}

const KEY_WRITE = /\/e2ee\/(epochs|grants|anchor)$/;

export async function startKeyWorld(): Promise<KeyWorld> {
  const sync = await startSyncWorld();
  const { server, workspaceId } = sync;
  return {
    sync,
    workspaceId,
    async person(name, role = 'member') {
      const first = !server.state.workspaces.some((w) => w.id === workspaceId);
      const { userId, token } = await sync.signUp(name + '@example.test');
      if (!first) sync.addMember(userId, role);
      const pair = (await crypto.subtle.generateKey(ECDH, false, ['deriveBits'])) as CryptoKeyPair;
      const publicKey = await exportPublicKey(pair.publicKey);
      const fetcher = tokenFetch(server.url, token);
      const record = { mode: 'create', publicKey, kdf: { alg: 'PBKDF2-SHA256', iterations: 310000, salt: 'c2FsdHNhbHRzYWx0c2FsdA==' }, wrappedByPassphrase: 'cA==', wrappedByRecovery: 'cg==' };
      await fetcher('/api/v1/e2ee/me', { method: 'PUT', headers: { 'content-type': 'application/json' }, body: JSON.stringify(record) });
      const person: Person = {
        id: userId,
        token,
        name,
        publicKey,
        privateKey: pair.privateKey,
        device() {
          const store = new DeviceKeyStore(memoryKeyBackend());
          const ctx: KeyContext = { repo: workspaceE2eeCalls(workspaceId, fetcher), store, accountId: userId, workspaceId, account: { privateKey: pair.privateKey, publicKey } };
          return {
            ctx,
            held: () => store.workspaceEpochs(userId, workspaceId),
            key: (epoch) => store.getWorkspaceKey(userId, workspaceId, epoch),
          };
        },
      };
      return person;
    },
    mark: () => server.requests.length,
    writes(since) {
      return server.requests.slice(since).flatMap((r) => {
        const found = KEY_WRITE.exec(r.path);
        return found && r.method !== 'GET' ? [`${r.method} ${found[1]}`] : [];
      });
    },
    close: () => sync.close(),
  };
}
