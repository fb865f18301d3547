// The four mirrored tables, in the order a full copy and a restore walk them, with the columns they carry.
import { MIRROR_PREFIX, SCHEMA_VERSION_KEY, SEARCH_SYNC_PREFIX, SEARCH_VERSION_KEY } from '../model/names/meta-keys';

export interface MirroredTable {
  name: 'meta' | 'doc_snapshot' | 'doc_update' | 'blob';
  columns: readonly string[];
  /** Rows per local read page of a full copy: small pages for tables of large values. */
  copyPage: number;
}

export const MIRRORED_TABLES: readonly MirroredTable[] = [
  { name: 'meta', columns: ['key', 'value'], copyPage: 200 },
  { name: 'doc_snapshot', columns: ['name', 'state', 'seq', 'updated_at'], copyPage: 16 },
  { name: 'doc_update', columns: ['name', 'seq', 'data', 'created_at'], copyPage: 16 },
  { name: 'blob', columns: ['hash', 'mime', 'size', 'data', 'created_at'], copyPage: 2 },
];

export function insertSql(table: MirroredTable): string {
  return `INSERT OR REPLACE INTO ${table.name} (${table.columns.join(', ')}) VALUES (${table.columns.map(() => '?').join(', ')})`;
}

/**
 * Set while local writes may be missing from the native copy (a session ran with the native side unreachable);
 * the next start that reaches it makes a full copy, and the copy clears it.
 */
export const COPY_DUE_KEY = 'mirror_copy_due';

/**
 * `meta` keys that describe this local store alone (its mirror position, its schema, its search index): a full copy
 * does not send them and a restore does not take them back.
 */
export function isLocalOnlyMetaKey(key: string): boolean {
  return (
    key.startsWith(MIRROR_PREFIX) ||
    key === SCHEMA_VERSION_KEY ||
    key === SEARCH_VERSION_KEY ||
    key.startsWith(SEARCH_SYNC_PREFIX)
  );
}
