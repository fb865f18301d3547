// Blob references: files are stored once per content and named in documents as "blob:<sha256>" (plain) or
// "eblob:<sha256>" (sealed). Limits and hashing live here so the page, the worker and the memory store agree.

import { sha256 } from '@noble/hashes/sha2.js';

export interface BlobRef {
  hash: string;
  mime: string;
  size: number;
}

export const DEFAULT_MIME = 'application/octet-stream';
export const SEALED_MIME = 'application/vnd.norvane.sealed';
export const PLAIN_BLOB_LIMIT = 52428800;
/** A sealed blob carries a 64-byte envelope around content of the plain limit. */
export const SEALED_BLOB_LIMIT = 52428864;
/** The upload limit of a syncing workspace whose server states limits without a file size. */
export const UPLOAD_FALLBACK_LIMIT = 20971520;

const REF_PATTERN = /^(e?)blob:([0-9a-f]{64})$/;
const HASH_PATTERN = /^[0-9a-f]{64}$/;
// Matches inside "eblob:" too, so a sealed file's reference keeps it alive.
const REF_IN_TEXT = /blob:([0-9a-f]{64})/g;

export function blobLimit(mime: string): number {
  return mime === SEALED_MIME ? SEALED_BLOB_LIMIT : PLAIN_BLOB_LIMIT;
}

export function isBlobHash(value: unknown): value is string {
  return typeof value === 'string' && HASH_PATTERN.test(value);
}

export function isBlobRef(value: unknown): boolean {
  return typeof value === 'string' && REF_PATTERN.test(value);
}

export function parseBlobRef(text: string): { hash: string; sealed: boolean } | null {
  const match = typeof text === 'string' ? REF_PATTERN.exec(text) : null;
  return match ? { hash: match[2], sealed: match[1] === 'e' } : null;
}

export function formatBlobRef(hash: string, sealed = false): string {
  return (sealed ? 'eblob:' : 'blob:') + hash;
}

const MIB = 1048576;

export class BlobTooLargeError extends Error {
  override name = 'BlobTooLargeError';
  constructor(readonly size: number) {
    // The sealed limit is an implementation detail; people are always told the plain one.
    super(
      `File is too large (${(size / MIB).toFixed(1)} MB). The limit is ${Math.round(PLAIN_BLOB_LIMIT / MIB)} MB.`,
    );
  }
}

export function checkBlobSize(mime: string, size: number): void {
  if (size > blobLimit(mime)) throw new BlobTooLargeError(size);
}

function toHex(bytes: Uint8Array): string {
  let hex = '';
  for (const byte of bytes) hex += byte.toString(16).padStart(2, '0');
  return hex;
}

/** SHA-256 as 64 lower-case hex digits; WebCrypto when present, else a built-in digest with the same result. */
export async function sha256Hex(bytes: Uint8Array): Promise<string> {
  const subtle = globalThis.crypto?.subtle;
  if (subtle) {
    return toHex(new Uint8Array(await subtle.digest('SHA-256', bytes as Uint8Array<ArrayBuffer>)));
  }
  return toHex(sha256(bytes));
}

/** Refuses an over-limit file before reading it, then reads and hashes it. */
export async function prepareBlob(file: Blob): Promise<{ ref: BlobRef; bytes: Uint8Array }> {
  const mime = file.type || DEFAULT_MIME;
  checkBlobSize(mime, file.size);
  const bytes = new Uint8Array(await file.arrayBuffer());
  return { ref: { hash: await sha256Hex(bytes), mime, size: bytes.byteLength }, bytes };
}

const latin1 = new TextDecoder('latin1');

/** Adds the hash of every blob reference found in the bytes, read as Latin-1 text. */
export function findBlobRefs(bytes: Uint8Array, found: Set<string> = new Set()): Set<string> {
  const text = latin1.decode(bytes);
  for (const match of text.matchAll(REF_IN_TEXT)) found.add(match[1]);
  return found;
}

/** The plain blob reference of the bytes, worked out at once (for content that must name its blob before storing). */
export function blobRefOf(bytes: Uint8Array): string {
  return formatBlobRef(toHex(sha256(bytes)));
}
