// The origin-private file system as the open sequence sees it: the write probe, the store-id marker, the SQLite pool.
//
// Layout in the root of the origin-private file system:
//   .quillbranch-store-id   the store id as text (readers trim white space); written only under the Web Lock
//                           "quillbranch:store-id", so two tabs probing at once create one id
//   .quillbranch-sahpool/   the SQLite pool VFS "quillbranch-sahpool" holding "/quillbranch.sqlite3"
//   .qb-probe-<base36>      short-lived file of the write probe

import type { Database } from '@sqlite.org/sqlite-wasm';
import { STORE_ID_LOCK } from '../../model/names/lock-names';
import { newStoreId } from '../../model/new-id';
import type { StoreIdCheck } from '../protocol';
import type { DbHandle } from './db-handle';
import { applyConnectionSettings, assertFts5, loadSqlite, sqliteHandle } from './sqlite';

export const MARKER_FILE = '.quillbranch-store-id';
export const POOL_NAME = 'quillbranch-sahpool';
export const POOL_FOLDER = '.quillbranch-sahpool';
export const POOL_CAPACITY = 8;
export const DATABASE_FILE = '/quillbranch.sqlite3';

export interface OpenDatabase {
  handle: DbHandle;
  close(): void;
}

/** Everything the open sequence does to storage; the worker uses the real one, tests in Node a fake. */
export interface StoreStorage {
  /** Makes the file system unavailable to this worker from now on. */
  disable(): void;
  /** Writes, flushes and removes a probe file; throws when that is not possible. */
  probe(): Promise<void>;
  /** The marker's trimmed content; null when the file is missing. */
  readMarker(): Promise<string | null>;
  /** Reads the marker, or creates it with a new store id, under the store-id lock. */
  readOrCreateMarker(): Promise<string>;
  hasPoolFolder(): Promise<boolean>;
  /** Loads SQLite and installs the pool VFS. */
  installPool(): Promise<void>;
  /** Opens the database in the installed pool. */
  openDatabase(): Promise<OpenDatabase>;
}

export async function compareMarker(storage: StoreStorage, expected: string): Promise<StoreIdCheck> {
  let marker: string | null;
  try {
    marker = await storage.readMarker();
  } catch {
    return 'transient';
  }
  if (marker === null) return 'evicted';
  if (marker === '') return 'transient';
  return marker === expected ? 'ok' : 'evicted';
}

function isNotFound(error: unknown): boolean {
  return error instanceof DOMException && (error.name === 'NotFoundError' || error.name === 'TypeMismatchError');
}

type SyncHandle = {
  truncate(size: number): void;
  write(data: Uint8Array, options?: { at: number }): number;
  flush(): void;
  close(): void;
};

async function openSyncHandle(file: FileSystemFileHandle, refusal: string): Promise<SyncHandle> {
  const create = (file as unknown as { createSyncAccessHandle?: () => Promise<SyncHandle> }).createSyncAccessHandle;
  if (typeof create !== 'function') throw new Error(refusal);
  return create.call(file);
}

async function withStoreIdLock<T>(body: () => Promise<T>): Promise<T> {
  const locks = (globalThis.navigator as Navigator | undefined)?.locks;
  if (!locks) return body();
  return locks.request(STORE_ID_LOCK, body) as Promise<T>;
}

/** The real storage of a browser worker. */
export function createOpfsStorage(): StoreStorage {
  let disabled = false;
  let pool: { OpfsSAHPoolDb: new (name: string) => Database } | null = null;

  const root = async (): Promise<FileSystemDirectoryHandle> => {
    const storage = (globalThis.navigator as Navigator | undefined)?.storage;
    if (disabled || !storage || typeof storage.getDirectory !== 'function') {
      throw new DOMException('the origin-private file system is not available', 'NotSupportedError');
    }
    return storage.getDirectory();
  };

  const readMarker = async (): Promise<string | null> => {
    const dir = await root();
    let file: FileSystemFileHandle;
    try {
      file = await dir.getFileHandle(MARKER_FILE);
    } catch (error) {
      if (isNotFound(error)) return null;
      throw error;
    }
    return (await (await file.getFile()).text()).trim();
  };

  return {
    disable() {
      disabled = true;
    },

    async probe() {
      const dir = await root();
      const name = '.qb-probe-' + Math.random().toString(36).slice(2);
      const file = await dir.getFileHandle(name, { create: true });
      try {
        const handle = await openSyncHandle(file, 'synchronous access handles are not available');
        try {
          handle.write(new Uint8Array([1]), { at: 0 });
          handle.flush();
        } finally {
          handle.close();
        }
      } finally {
        await dir.removeEntry(name).catch(() => {});
      }
    },

    readMarker,

    readOrCreateMarker: () =>
      withStoreIdLock(async () => {
        const existing = await readMarker();
        if (existing) return existing;
        const file = await (await root()).getFileHandle(MARKER_FILE, { create: true });
        const handle = await openSyncHandle(file, 'cannot write the store id here');
        const id = newStoreId();
        try {
          handle.truncate(0);
          handle.write(new TextEncoder().encode(id), { at: 0 });
          handle.flush();
        } finally {
          handle.close();
        }
        return id;
      }),

    async hasPoolFolder() {
      try {
        await (await root()).getDirectoryHandle(POOL_FOLDER);
        return true;
      } catch (error) {
        if (isNotFound(error)) return false;
        throw error;
      }
    },

    async installPool() {
      const sqlite3 = await loadSqlite();
      if (typeof sqlite3.installOpfsSAHPoolVfs !== 'function') {
        throw new Error('this SQLite build has no OPFS pool VFS');
      }
      pool = await sqlite3.installOpfsSAHPoolVfs({
        name: POOL_NAME,
        directory: POOL_FOLDER,
        initialCapacity: POOL_CAPACITY,
        clearOnInit: false,
      });
    },

    async openDatabase() {
      if (!pool) throw new Error('the SQLite pool is not installed');
      const db = new pool.OpfsSAHPoolDb(DATABASE_FILE);
      try {
        assertFts5(db);
        applyConnectionSettings(db);
        // Each commit of the pool's default journal takes a pool file and gives it back, a header write and a flush
        // each way; a journal truncated in place keeps its file and costs neither. The old page images go as
        // they would with a deleted journal: the pool truncates a file it gives back.
        db.exec('PRAGMA journal_mode = TRUNCATE');
      } catch (error) {
        db.close();
        throw error;
      }
      return { handle: sqliteHandle(db), close: () => db.close() };
    },
  };
}
