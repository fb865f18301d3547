// A bridge's progress in the local store, under "e2ee_sealed:" + the outer document's name: `sv`, the part of the
// inner document already sealed in entries, and `applied`, per outer client the clock up to which its entries were
// applied, both Base64 state vectors; `unreadable`, the ids of entries found unreadable, kept so that a later
// compaction leaves them alone although `applied` moved past them.
import * as Y from 'yjs';
import { E2EE_SEALED_PREFIX } from '../../model/names/meta-keys';
import { fromBase64, toBase64 } from '../e2ee-core';

export type Clocks = Map<number, number>;

export interface MetaStore {
  getMeta<T = unknown>(key: string): Promise<T | undefined>;
  setMeta(key: string, value: unknown): Promise<void>;
}

export interface BridgeMeta {
  sv: Clocks;
  applied: Clocks;
  unreadable: Set<string>;
}

interface StoredMeta {
  sv?: unknown;
  applied?: unknown;
  unreadable?: unknown;
}

export const metaKey = (outerName: string) => E2EE_SEALED_PREFIX + outerName;

function readClocks(text: unknown): Clocks {
  if (typeof text !== 'string') return new Map();
  try {
    return Y.decodeStateVector(fromBase64(text));
  } catch {
    return new Map();
  }
}

export const encodeClocks = (clocks: Clocks): string => toBase64(Y.encodeStateVector(clocks));

/** Missing or broken parts count as empty. */
export async function loadMeta(store: MetaStore, outerName: string): Promise<BridgeMeta> {
  let stored: StoredMeta | null | undefined;
  try {
    stored = await store.getMeta<StoredMeta>(metaKey(outerName));
  } catch {
    stored = null;
  }
  const unreadable = Array.isArray(stored?.unreadable) ? stored.unreadable.filter((id): id is string => typeof id === 'string') : [];
  return { sv: readClocks(stored?.sv), applied: readClocks(stored?.applied), unreadable: new Set(unreadable) };
}

export async function storeMeta(store: MetaStore, outerName: string, meta: BridgeMeta): Promise<void> {
  const value: Record<string, unknown> = { sv: encodeClocks(meta.sv), applied: encodeClocks(meta.applied) };
  if (meta.unreadable.size > 0) value.unreadable = [...meta.unreadable];
  await store.setMeta(metaKey(outerName), value);
}

/** Raises `into` to cover every clock of `from`. */
export function addClocks(into: Clocks, from: Clocks): void {
  for (const [client, clock] of from) if ((into.get(client) ?? 0) < clock) into.set(client, clock);
}

/** The end clock per client of the structs an update carries (not only the part starting at 0). */
export function updateClocks(update: Uint8Array): Clocks {
  return Y.parseUpdateMeta(update).to;
}

/** True when `doc` holds something of a client beyond `sv`. */
export function isAhead(state: Clocks, sv: Clocks): boolean {
  for (const [client, clock] of state) if (clock > (sv.get(client) ?? 0)) return true;
  return false;
}
