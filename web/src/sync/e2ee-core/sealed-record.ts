// The sealed record, the common form of chain links, key anchors, rosters and admissions.
//
//   offset  size  field
//   0       1     version, 1
//   1       12    nonce
//   13      rest  AES-GCM ciphertext + tag (additional data: the label of the record's kind)
//
// At least 29 bytes.
import { concat } from './bytes';
import { FORMAT_VERSION, NONCE_BYTES, TAG_BYTES } from './constants';
import { gcmOpen, gcmSeal, pickNonce } from './aes';
import { E2eeError } from './errors';

export const SEALED_RECORD_MIN = 1 + NONCE_BYTES + TAG_BYTES;

export async function sealRecord(key: CryptoKey, label: Uint8Array, plaintext: Uint8Array, nonce?: Uint8Array): Promise<Uint8Array> {
  const iv = pickNonce(nonce);
  return concat(Uint8Array.of(FORMAT_VERSION), iv, await gcmSeal(key, iv, label, plaintext));
}

export function checkRecord(record: Uint8Array): void {
  if (record.length < SEALED_RECORD_MIN) throw new E2eeError('bad-format', 'Invalid record');
  if (record[0] !== FORMAT_VERSION) throw new E2eeError('unsupported-version', 'Unknown record version');
}

export async function openRecord(key: CryptoKey, label: Uint8Array, record: Uint8Array): Promise<Uint8Array> {
  checkRecord(record);
  return gcmOpen(key, record.subarray(1, 1 + NONCE_BYTES), label, record.subarray(1 + NONCE_BYTES));
}
