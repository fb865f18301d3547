// Files of encrypted pages: the bytes under the workspace's current key as a sealed envelope, stored and uploaded
// as the sealed type. Opening picks the key by the envelope's epoch and types the bytes by their first 64, since
// the sealed blob carries no type of its own.
import { PLAIN_BLOB_LIMIT, SEALED_MIME } from '../../model/blob-ref';
import { SealedFileLockedError, SealedFileTooLargeError, type FileSealer } from '../../files/store-file';
import { sniffMime } from '../../files/sniff-mime';
import { openFile, readFileEpoch, sealFile as sealEnvelope } from '../e2ee-core';
import type { BridgeKeyring } from './sealed-bridge';

const bytesOf = async (file: Blob) => new Uint8Array(await file.arrayBuffer());
const blobOf = (bytes: Uint8Array, type: string) => new Blob([bytes as Uint8Array<ArrayBuffer>], { type });

export async function sealFile(file: Blob, keyring: Pick<BridgeKeyring, 'current'>): Promise<Blob> {
  if (file.size > PLAIN_BLOB_LIMIT) throw new SealedFileTooLargeError(file.size);
  const current = await keyring.current();
  if (!current) throw new SealedFileLockedError();
  return blobOf(await sealEnvelope(current.key, current.epoch, await bytesOf(file)), SEALED_MIME);
}

export async function openSealedFile(file: Blob, keyring: Pick<BridgeKeyring, 'forEpoch'>): Promise<Blob> {
  const envelope = await bytesOf(file);
  const key = await keyring.forEpoch(readFileEpoch(envelope));
  if (!key) throw new SealedFileLockedError();
  const plain = await openFile(key, envelope);
  return blobOf(plain, sniffMime(plain.subarray(0, 64)));
}

/** The port `storeFile` seals through: null (locked) when there is no current key. */
export function keyringSealer(keyring: Pick<BridgeKeyring, 'current'>): FileSealer {
  return {
    async seal(bytes) {
      const current = await keyring.current();
      return current ? sealEnvelope(current.key, current.epoch, bytes) : null;
    },
  };
}
