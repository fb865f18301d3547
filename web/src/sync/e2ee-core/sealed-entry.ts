// SealedEntry: one item of a sealed document's entry list, an update of its collaborative document.
//
//   offset  size  field
//   0       1     version, 1
//   1       1     kind: 0 = delta (an incremental update), 1 = snapshot (the whole state)
//   2       4     epoch (u32, big-endian)
//   6       12    nonce
//   18      rest  AES-GCM ciphertext + tag (additional data: the entry label with kind, doc kind, doc id, epoch)
//
// At least 34 bytes. The header is read without the key; a bad one is refused before any key work.
import { concat, readU32, u32 } from './bytes';
import { FORMAT_VERSION, NONCE_BYTES, TAG_BYTES } from './constants';
import { gcmOpen, gcmSeal, pickNonce } from './aes';
import { E2eeError } from './errors';
import { SEALED_DOC_KINDS, entryLabel, type SealedDocKind } from './label';

export const ENTRY_DELTA = 0;
export const ENTRY_SNAPSHOT = 1;
export type EntryKind = typeof ENTRY_DELTA | typeof ENTRY_SNAPSHOT;

const HEADER = 2 + 4 + NONCE_BYTES;
export const SEALED_ENTRY_MIN = HEADER + TAG_BYTES;

export interface EntryHeader {
  version: number;
  kind: EntryKind;
  epoch: number;
}

export interface EntryPlace {
  docKind: SealedDocKind;
  docId: string;
}

export function readEntryHeader(entry: Uint8Array): EntryHeader {
  if (entry.length < SEALED_ENTRY_MIN) throw new E2eeError('bad-format', 'Entry too short');
  if (entry[0] !== FORMAT_VERSION) throw new E2eeError('unsupported-version', 'Unknown entry version');
  const kind = entry[1];
  if (kind !== ENTRY_DELTA && kind !== ENTRY_SNAPSHOT) throw new E2eeError('bad-format', 'Unknown entry kind');
  const epoch = readU32(entry, 2);
  if (epoch === 0) throw new E2eeError('bad-format', 'Invalid entry epoch');
  return { version: FORMAT_VERSION, kind, epoch };
}

function checkPlace(place: EntryPlace): void {
  if (!(SEALED_DOC_KINDS as readonly unknown[]).includes(place.docKind)) throw new E2eeError('bad-input', 'Invalid sealed doc kind');
}

export async function sealEntry(
  key: CryptoKey,
  place: EntryPlace & { kind: EntryKind; epoch: number },
  update: Uint8Array,
  nonce?: Uint8Array,
): Promise<Uint8Array> {
  checkPlace(place);
  if (place.kind !== ENTRY_DELTA && place.kind !== ENTRY_SNAPSHOT) throw new E2eeError('bad-input', 'Invalid entry kind');
  const label = entryLabel(place.kind, place.docKind, place.docId, place.epoch);
  const iv = pickNonce(nonce);
  return concat(Uint8Array.of(FORMAT_VERSION, place.kind), u32(place.epoch), iv, await gcmSeal(key, iv, label, update));
}

export async function openEntry(key: CryptoKey, place: EntryPlace, entry: Uint8Array): Promise<EntryHeader & { update: Uint8Array }> {
  const header = readEntryHeader(entry);
  checkPlace(place);
  const label = entryLabel(header.kind, place.docKind, place.docId, header.epoch);
  const update = await gcmOpen(key, entry.subarray(6, HEADER), label, entry.subarray(HEADER));
  return { ...header, update };
}
