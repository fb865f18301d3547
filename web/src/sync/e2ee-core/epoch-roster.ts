// EpochRoster: who holds an epoch's key, sealed with that key. Plaintext: the UTF-8 JSON array of
// {userId, publicKey} (public keys canonical), sorted by user id in code-unit order so every writer of the same
// roster writes the same bytes.
import { fromUtf8, utf8 } from './bytes';
import { E2eeError } from './errors';
import { canonicalPublicKey, rosterLabel } from './label';
import { openRecord, sealRecord } from './sealed-record';

export const MAX_ROSTER = 1000;

export interface RosterEntry {
  userId: string;
  publicKey: string;
}

const byCodeUnits = (a: RosterEntry, b: RosterEntry) => (a.userId < b.userId ? -1 : a.userId > b.userId ? 1 : 0);

function isEntry(value: unknown): value is RosterEntry {
  const entry = value as RosterEntry | null;
  return typeof entry === 'object' && entry !== null && typeof entry.userId === 'string' && typeof entry.publicKey === 'string';
}

/** The roster as written: checked, canonical and in order. */
export function rosterEntries(entries: readonly RosterEntry[]): RosterEntry[] {
  if (!Array.isArray(entries) || entries.length < 1 || entries.length > MAX_ROSTER) throw new E2eeError('bad-input', 'Invalid roster size');
  const seen = new Set<string>();
  const out = entries.map((entry) => {
    if (!isEntry(entry)) throw new E2eeError('bad-format', 'Invalid roster entry');
    if (seen.has(entry.userId)) throw new E2eeError('bad-input', 'Duplicate roster entry');
    seen.add(entry.userId);
    return { userId: entry.userId, publicKey: canonicalPublicKey(entry.publicKey) };
  });
  return out.sort(byCodeUnits);
}

export async function sealRoster(key: CryptoKey, workspaceId: string, epoch: number, entries: readonly RosterEntry[], nonce?: Uint8Array): Promise<Uint8Array> {
  const label = rosterLabel(workspaceId, epoch);
  return sealRecord(key, label, utf8(JSON.stringify(rosterEntries(entries))), nonce);
}

export function parseJsonRecord(plain: Uint8Array): unknown {
  try {
    return JSON.parse(fromUtf8(plain));
  } catch {
    throw new E2eeError('bad-format', 'Invalid record');
  }
}

export async function openRoster(key: CryptoKey, workspaceId: string, epoch: number, record: Uint8Array): Promise<RosterEntry[]> {
  const value = parseJsonRecord(await openRecord(key, rosterLabel(workspaceId, epoch), record));
  if (!Array.isArray(value) || value.length > MAX_ROSTER) throw new E2eeError('bad-format', 'Invalid roster');
  return value.map((entry) => {
    if (!isEntry(entry)) throw new E2eeError('bad-format', 'Invalid roster entry');
    return { userId: entry.userId, publicKey: entry.publicKey };
  });
}
