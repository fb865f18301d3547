// Brings a lost local store back from the native store: every mirrored table read page by page with `mread` and
// written inside one immediate transaction, so a restore that fails half-way leaves the local store as it was.

import { decodeRows, encodeRead, type NativeStoreState } from './codec';
import { MIRROR_SEQ_KEY, MIRROR_STORE_KEY } from '../model/names/meta-keys';
import type { DbHandle } from '../store/worker/db-handle';
import { MIRRORED_TABLES, insertSql, isLocalOnlyMetaKey } from './tables';
import type { MirrorTransport } from './transport';

export const RESTORE_PAGE_BYTES = 1048576;

export interface RestoreReport {
  ms: number;
  rows: number;
  bytes: number;
  requests: number;
}

export interface RestoreProgress {
  rows: number;
  bytes: number;
}

const META_SQL = 'INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)';

export async function restoreFromNative(
  plain: DbHandle,
  transport: MirrorTransport,
  native: NativeStoreState,
  onProgress: (progress: RestoreProgress) => void = () => {},
): Promise<RestoreReport> {
  const started = performance.now();
  let rows = 0;
  let bytes = 0;
  let requests = 0;
  // The next page is asked for before this one is written, so the native read and the local writes overlap; a
  // read still on its way when the restore fails is dropped with it.
  const read = (table: string, after: number) => {
    const reply = transport.call('mread', encodeRead(table, after, RESTORE_PAGE_BYTES));
    reply.catch(() => {});
    return reply;
  };
  plain.run('BEGIN IMMEDIATE');
  try {
    for (const table of MIRRORED_TABLES) {
      const insert = insertSql(table);
      let next = read(table.name, 0);
      for (;;) {
        const reply = await next;
        requests += 1;
        bytes += reply.byteLength;
        const page = decodeRows(reply);
        if (page.length === 0) break;
        next = read(table.name, Number(page[page.length - 1]![0]));
        for (const row of page) {
          const values = row.slice(1);
          // The native store's own position, schema and search state are not this store's.
          if (table.name === 'meta' && isLocalOnlyMetaKey(String(values[0]))) continue;
          plain.run(insert, values);
          rows += 1;
        }
        onProgress({ rows, bytes });
      }
    }
    plain.run(META_SQL, [MIRROR_STORE_KEY, JSON.stringify(native.storeId)]);
    plain.run(META_SQL, [MIRROR_SEQ_KEY, JSON.stringify(native.seq)]);
    plain.run('COMMIT');
  } catch (error) {
    try {
      plain.run('ROLLBACK');
    } catch {
      // the restore's own failure is the one to report
    }
    throw error;
  }
  return { ms: Math.round(performance.now() - started), rows, bytes, requests };
}
