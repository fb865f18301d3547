// The device key store: the unwrapped account private key and the workspace keys of each account on this device,
// kept only as non-extractable key objects, so no script of the page can ever read their bytes back.
//
// IndexedDB "norvane-e2ee-keys" v1, object store "keys", text keys:
//   <account>/private                  → {privateKey, publicKey (Base64 SPKI)}
//   <account>/ws/<workspace>/<epoch>   → AES-GCM key
// with account and workspace URI-component encoded, so an id holding "/" cannot reach into another's range.
// Where IndexedDB is missing an in-memory map with the same keys stands in.
import { E2eeError } from '../e2ee-core';

export const KEY_DB_NAME = 'norvane-e2ee-keys';
export const KEY_DB_VERSION = 1;
export const KEY_STORE = 'keys';

export interface DeviceAccountEntry {
  privateKey: CryptoKey;
  publicKey: string;
}

/** Text-keyed storage underneath the store; ranges run from `low` to `high` inclusive, in code-unit order. */
export interface KeyBackend {
  get(key: string): Promise<unknown>;
  put(key: string, value: unknown): Promise<void>;
  keys(low: string, high: string): Promise<string[]>;
  deleteRange(low: string, high: string): Promise<void>;
}

const accountPrefix = (accountId: string) => encodeURIComponent(accountId) + '/';
const workspacePrefix = (accountId: string, workspaceId: string) => accountPrefix(accountId) + 'ws/' + encodeURIComponent(workspaceId) + '/';
const rangeEnd = (prefix: string) => prefix + '\uffff';

function keepable(key: CryptoKey): CryptoKey {
  if (!(key instanceof CryptoKey) || key.extractable) throw new E2eeError('bad-input', 'Only non-extractable keys may be kept on the device');
  return key;
}

function checkEpoch(epoch: number): number {
  if (!Number.isInteger(epoch) || epoch < 1) throw new E2eeError('bad-input', 'Bad epoch');
  return epoch;
}

export class DeviceKeyStore {
  constructor(private readonly backend: KeyBackend) {}

  async getAccount(accountId: string): Promise<DeviceAccountEntry | null> {
    const entry = (await this.backend.get(accountPrefix(accountId) + 'private')) as DeviceAccountEntry | undefined;
    return entry && entry.privateKey instanceof CryptoKey && typeof entry.publicKey === 'string' ? entry : null;
  }

  async putAccount(accountId: string, entry: DeviceAccountEntry): Promise<void> {
    await this.backend.put(accountPrefix(accountId) + 'private', { privateKey: keepable(entry.privateKey), publicKey: entry.publicKey });
  }

  async getWorkspaceKey(accountId: string, workspaceId: string, epoch: number): Promise<CryptoKey | null> {
    const key = await this.backend.get(workspacePrefix(accountId, workspaceId) + checkEpoch(epoch));
    return key instanceof CryptoKey ? key : null;
  }

  async putWorkspaceKey(accountId: string, workspaceId: string, epoch: number, key: CryptoKey): Promise<void> {
    await this.backend.put(workspacePrefix(accountId, workspaceId) + checkEpoch(epoch), keepable(key));
  }

  /** The epochs held for a workspace, ascending by number. */
  async workspaceEpochs(accountId: string, workspaceId: string): Promise<number[]> {
    const prefix = workspacePrefix(accountId, workspaceId);
    const epochs: number[] = [];
    for (const key of await this.backend.keys(prefix, rangeEnd(prefix))) {
      const rest = key.slice(prefix.length);
      if (/^[1-9][0-9]*$/.test(rest)) epochs.push(Number(rest));
    }
    return epochs.sort((a, b) => a - b);
  }

  async clearAccount(accountId: string): Promise<void> {
    const prefix = accountPrefix(accountId);
    await this.backend.deleteRange(prefix, rangeEnd(prefix));
  }
}

export function memoryKeyBackend(): KeyBackend & { entries: Map<string, unknown> } {
  const entries = new Map<string, unknown>();
  const inRange = (low: string, high: string) => [...entries.keys()].filter((key) => key >= low && key <= high).sort();
  return {
    entries,
    async get(key) {
      return entries.get(key);
    },
    async put(key, value) {
      entries.set(key, value);
    },
    async keys(low, high) {
      return inRange(low, high);
    },
    async deleteRange(low, high) {
      for (const key of inRange(low, high)) entries.delete(key);
    },
  };
}

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

export function indexedDbKeyBackend(factory: IDBFactory = indexedDB): KeyBackend {
  let opened: Promise<IDBDatabase> | null = null;
  const database = () => {
    opened ??= new Promise<IDBDatabase>((resolve, reject) => {
      const open = factory.open(KEY_DB_NAME, KEY_DB_VERSION);
      open.onupgradeneeded = () => {
        if (!open.result.objectStoreNames.contains(KEY_STORE)) open.result.createObjectStore(KEY_STORE);
      };
      open.onsuccess = () => {
        // Another tab may need to upgrade or delete the database; step aside rather than block it.
        open.result.onversionchange = () => {
          open.result.close();
          opened = null;
        };
        resolve(open.result);
      };
      open.onerror = () => {
        opened = null;
        reject(open.error);
      };
    });
    return opened;
  };
  async function run<T>(mode: IDBTransactionMode, work: (store: IDBObjectStore) => IDBRequest<T>): Promise<T> {
    const tx = (await database()).transaction(KEY_STORE, mode);
    const result = request(work(tx.objectStore(KEY_STORE)));
    await new Promise<void>((resolve, reject) => {
      tx.oncomplete = () => resolve();
      tx.onerror = tx.onabort = () => reject(tx.error);
    });
    return result;
  }
  return {
    get: (key) => run('readonly', (store) => store.get(key)),
    put: async (key, value) => {
      await run('readwrite', (store) => store.put(value, key));
    },
    keys: async (low, high) => (await run('readonly', (store) => store.getAllKeys(IDBKeyRange.bound(low, high)))) as string[],
    deleteRange: async (low, high) => {
      await run('readwrite', (store) => store.delete(IDBKeyRange.bound(low, high)));
    },
  };
}

let shared: DeviceKeyStore | null = null;

/** This tab's device key store: IndexedDB where there is one, else the in-memory stand-in. */
export function deviceKeyStore(): DeviceKeyStore {
  shared ??= new DeviceKeyStore(typeof indexedDB === 'undefined' ? memoryKeyBackend() : indexedDbKeyBackend());
  return shared;
}
