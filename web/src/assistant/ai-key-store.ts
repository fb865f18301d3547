// Where the provider's API key is kept: never beside the rest of the configuration in local storage, which any
// script of the origin and any copy of the profile can read. Inside the host the key goes to the system's
// credential store; in a plain browser it is sealed with a key the page cannot export, kept in IndexedDB.
//
// Browser record (IndexedDB database "norvane-secrets", object store "secrets", key "ai-api-key"):
//   key   a non-extractable AES-GCM 256 CryptoKey, made afresh for every write
//   iv    12 random bytes
//   data  the UTF-8 key text sealed with key and iv (ciphertext and tag)
// A record that does not open (another shape, a failed decryption) reads as no key.
import { getNativePlatform } from '../platform/load';
import type { TokenStore } from '../platform/native-platform';

export type SecretStore = TokenStore;

export interface SealedSecret {
  key: CryptoKey;
  iv: Uint8Array;
  data: ArrayBuffer;
}

/** The browser's side of the store: one record kept and read back as it was put (structured clone). */
export interface SecretRecords {
  get(): Promise<unknown>;
  put(record: SealedSecret): Promise<void>;
  delete(): Promise<void>;
}

const DB_NAME = 'norvane-secrets';
const STORE_NAME = 'secrets';
const RECORD_KEY = 'ai-api-key';

function settle<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error('The browser store failed'));
  });
}

function openDatabase(): Promise<IDBDatabase> {
  const request = indexedDB.open(DB_NAME, 1);
  request.onupgradeneeded = () => request.result.createObjectStore(STORE_NAME);
  return settle(request);
}

/** The one record in IndexedDB; each call opens and closes the database so no connection blocks an upgrade. */
export function indexedDbRecords(): SecretRecords {
  const run = async <T>(mode: IDBTransactionMode, act: (store: IDBObjectStore) => IDBRequest<T>): Promise<T> => {
    const db = await openDatabase();
    try {
      return await settle(act(db.transaction(STORE_NAME, mode).objectStore(STORE_NAME)));
    } finally {
      db.close();
    }
  };
  return {
    get: () => run('readonly', (store) => store.get(RECORD_KEY)),
    put: async (record) => void (await run('readwrite', (store) => store.put(record, RECORD_KEY))),
    delete: async () => void (await run('readwrite', (store) => store.delete(RECORD_KEY))),
  };
}

function isSealed(record: unknown): record is SealedSecret {
  if (typeof record !== 'object' || record === null) return false;
  const { key, iv, data } = record as Partial<SealedSecret>;
  return typeof CryptoKey !== 'undefined' && key instanceof CryptoKey && iv instanceof Uint8Array && data instanceof ArrayBuffer;
}

/** The sealed browser store over the given records. */
export function sealedSecretStore(records: SecretRecords): SecretStore {
  return {
    async get() {
      const record = await records.get();
      if (!isSealed(record)) return null;
      try {
        const plain = await crypto.subtle.decrypt({ name: 'AES-GCM', iv: record.iv as BufferSource }, record.key, record.data);
        return new TextDecoder().decode(plain);
      } catch {
        return null;
      }
    },
    async set(secret) {
      const key = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
      const iv = crypto.getRandomValues(new Uint8Array(12));
      const data = await crypto.subtle.encrypt({ name: 'AES-GCM', iv: iv as BufferSource }, key, new TextEncoder().encode(secret));
      await records.put({ key, iv, data });
    },
    clear: () => records.delete(),
  };
}

/** The host's credential store where it keeps the key, else the sealed browser store. */
export function defaultSecretStore(): SecretStore {
  return getNativePlatform()?.aiKeyStore ?? sealedSecretStore(indexedDbRecords());
}
