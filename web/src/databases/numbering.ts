// Unique-id numbering: rows without a number get the next ones in creation order. Two tabs of one database must
// never give two rows one number, so the work runs under a Web Lock per database, applies what other tabs stored
// first, and keeps the lock until its own numbers are stored.
import * as Y from 'yjs';
import type { DocManager } from '../documents/doc-manager';
import { browserLock } from '../documents/workspace-registry';
import { NUMBERING_LOCK_PREFIX } from '../model/names/lock-names';
import { MAX_NUMBER, metaMap, rowsMap, validNumber, type RowRecord } from './layout';
import { readSnapshot } from './snapshot';

export const ORIGIN_NUMBERING = 'numbering';

export type WithLock = <T>(name: string, work: () => Promise<T>) => Promise<T>;

export interface NumberingPort {
  withLock: WithLock;
  /** Applies every update stored for the database document (another tab's numbers). */
  applyStored: () => Promise<void>;
  /** Writes this document's pending updates; false when they could not be stored. */
  store: () => Promise<boolean>;
}

/** Numbering on this device: under the database's Web Lock, other tabs' stored numbers applied first, and this
 *  tab's numbers stored before the lock is let go. */
export function localNumbering(docs: Pick<DocManager, 'applyStored' | 'storeNow'>, name: string, withLock: WithLock = browserLock): NumberingPort {
  return { withLock, applyStored: () => docs.applyStored(name), store: () => docs.storeNow(name) };
}

export function numberingLockName(dbId: string): string {
  return NUMBERING_LOCK_PREFIX + dbId;
}

/** The numbers to give: row id to number, and the next `nextNumber`. Empty without a unique-id property. */
export function planNumbers(
  dbDoc: Y.Doc,
  indexDoc?: Y.Doc,
  dbId?: string,
): { numbers: Map<string, number>; next: number } {
  const snapshot = readSnapshot(dbDoc, indexDoc, dbId);
  const numbers = new Map<string, number>();
  const stored = validNumber(metaMap(dbDoc).get('nextNumber')) ?? 1;
  if (!snapshot.properties.some((property) => property.type === 'unique_id')) return { numbers, next: stored };
  let highest = 0;
  const waiting: RowRecord[] = [];
  for (const row of snapshot.rows.values()) {
    if (row.number !== undefined) highest = Math.max(highest, row.number);
  }
  // Numbers of trashed rows stay taken too: the rows map keeps them.
  for (const [, map] of rowsMap(dbDoc)) {
    if (map instanceof Y.Map) highest = Math.max(highest, validNumber(map.get('number')) ?? 0);
  }
  for (const row of snapshot.rows.values()) {
    if (row.trashedAt === undefined && row.number === undefined) waiting.push(row);
  }
  waiting.sort((a, b) => a.createdAt - b.createdAt || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  let next = Math.max(stored, highest + 1);
  for (const row of waiting) {
    if (next > MAX_NUMBER) break;
    numbers.set(row.id, next);
    next += 1;
  }
  return { numbers, next };
}

/** Numbers the waiting rows in one transaction with origin "numbering"; returns how many got a number. */
export function writeNumbers(dbDoc: Y.Doc, indexDoc?: Y.Doc, dbId?: string): number {
  const { numbers, next } = planNumbers(dbDoc, indexDoc, dbId);
  if (numbers.size === 0) return 0;
  dbDoc.transact(() => {
    const rows = rowsMap(dbDoc);
    for (const [id, number] of numbers) {
      let map = rows.get(id);
      if (!(map instanceof Y.Map)) {
        map = new Y.Map<unknown>();
        rows.set(id, map);
      }
      map.set('number', number);
    }
    metaMap(dbDoc).set('nextNumber', Math.min(next, MAX_NUMBER + 1));
  }, ORIGIN_NUMBERING);
  return numbers.size;
}

/** Numbering under the database's lock, stored updates first, held until the numbers are stored. */
export function numberRows(port: NumberingPort, dbDoc: Y.Doc, dbId: string, indexDoc?: Y.Doc): Promise<number> {
  return port.withLock(numberingLockName(dbId), async () => {
    await port.applyStored();
    const count = writeNumbers(dbDoc, indexDoc, indexDoc ? dbId : undefined);
    if (count > 0) await port.store();
    return count;
  });
}
