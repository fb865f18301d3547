// SealedFileEnvelope: one file's bytes under a workspace key.
//
//   offset  size  field
//   0       1     version, 1
//   1       4     epoch of the workspace key (u32, big-endian)
//   5       12    nonce
//   17      rest  AES-GCM ciphertext + 16-byte tag (additional data: the file label)
//
// At least 33 bytes (an empty file). The epoch is read without the key, so the reader can pick the key; it is
// also in the label, so a changed epoch fails to open.
import { concat, readU32, u32 } from './bytes';
import { FORMAT_VERSION, NONCE_BYTES, TAG_BYTES } from './constants';
import { gcmOpen, gcmSeal, pickNonce } from './aes';
import { E2eeError } from './errors';
import { checkEpoch, fileLabel } from './label';

const HEADER = 1 + 4 + NONCE_BYTES;
export const SEALED_FILE_MIN = HEADER + TAG_BYTES;

/** Checks the header and gives the epoch, without any key work. */
export function readFileEpoch(envelope: Uint8Array): number {
  if (envelope.length < SEALED_FILE_MIN) throw new E2eeError('bad-format', 'Sealed file too short');
  if (envelope[0] !== FORMAT_VERSION) throw new E2eeError('unsupported-version', 'Unknown file envelope version');
  const epoch = readU32(envelope, 1);
  if (epoch === 0) throw new E2eeError('bad-format', 'Invalid file epoch');
  return epoch;
}

export async function sealFile(key: CryptoKey, epoch: number, bytes: Uint8Array, nonce?: Uint8Array): Promise<Uint8Array> {
  const label = fileLabel(epoch);
  const iv = pickNonce(nonce);
  return concat(Uint8Array.of(FORMAT_VERSION), u32(epoch), iv, await gcmSeal(key, iv, label, bytes));
}

export async function openFile(key: CryptoKey, envelope: Uint8Array): Promise<Uint8Array> {
  const epoch = readFileEpoch(envelope);
  return gcmOpen(key, envelope.subarray(5, HEADER), fileLabel(epoch), envelope.subarray(HEADER));
}
