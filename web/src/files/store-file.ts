// Storing a file as a blob of the open workspace: sealed first when its page is encrypted, then put in the local
// store (which hashes it and enforces the size), then queued for upload when the workspace syncs.
import { formatBlobRef, PLAIN_BLOB_LIMIT, SEALED_MIME, type BlobRef } from '../model/blob-ref';
import { mibOneDecimal, MIB } from './limits';

export const LOCKED_FILE_TEXT = 'Encrypted files are locked on this device. Unlock them, then try again.';

/** Sealed-file refusals; their names begin "SealedFile" so callers can show them as they are. */
export class SealedFileLockedError extends Error {
  override name = 'SealedFileLockedError';
  constructor() {
    super(LOCKED_FILE_TEXT);
  }
}

export class SealedFileTooLargeError extends Error {
  override name = 'SealedFileTooLargeError';
  constructor(size: number) {
    super(`File is too large (${mibOneDecimal(size)} MB). The limit is ${Math.round(PLAIN_BLOB_LIMIT / MIB)} MB.`);
  }
}

export const isSealedFileError = (error: unknown): error is Error =>
  error instanceof Error && error.name.startsWith('SealedFile');

/** Seals bytes under the workspace's current key; null when this device has no current key. */
export interface FileSealer {
  seal(bytes: Uint8Array): Promise<Uint8Array | null>;
}

export interface StoreFileDeps {
  putBlob(file: Blob): Promise<BlobRef>;
  /** The workspace's upload queue, when it syncs. */
  enqueue?: (hash: string) => Promise<void>;
  /** Present only with a signed-in user and an open workspace. */
  sealer?: FileSealer | null;
}

export interface StoredFile extends BlobRef {
  src: string;
}

async function sealed(file: Blob, sealer: FileSealer | null | undefined): Promise<Blob> {
  if (!sealer) throw new SealedFileLockedError();
  if (file.size > PLAIN_BLOB_LIMIT) throw new SealedFileTooLargeError(file.size);
  const envelope = await sealer.seal(new Uint8Array(await file.arrayBuffer()));
  if (!envelope) throw new SealedFileLockedError();
  return new Blob([envelope as Uint8Array<ArrayBuffer>], { type: SEALED_MIME });
}

export async function storeFile(deps: StoreFileDeps, file: Blob, options: { sealed?: boolean } = {}): Promise<StoredFile> {
  const body = options.sealed ? await sealed(file, deps.sealer) : file;
  const ref = await deps.putBlob(body);
  // The stored copy is safe already; a queue that cannot take it now finds it on its next rescan or repair.
  if (deps.enqueue) await deps.enqueue(ref.hash).catch(() => undefined);
  return { ...ref, src: formatBlobRef(ref.hash, options.sealed === true) };
}
