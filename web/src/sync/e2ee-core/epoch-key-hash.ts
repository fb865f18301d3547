// The epoch key hash names a workspace key without revealing it: SHA-256 over the key-hash prefix (workspace id
// and epoch) followed by the 32 raw key bytes. Chain links and key anchors carry it.
import { buf, concat, wipe } from './bytes';
import { KEY_HASH_BYTES, WORKSPACE_KEY_BYTES } from './constants';
import { E2eeError } from './errors';
import { keyHashPrefix } from './label';

/** `key` is an extractable workspace key or its raw bytes (left as they are). */
export async function epochKeyHash(workspaceId: string, epoch: number, key: CryptoKey | Uint8Array): Promise<Uint8Array> {
  const prefix = keyHashPrefix(workspaceId, epoch);
  const raw = key instanceof Uint8Array ? key : new Uint8Array(await crypto.subtle.exportKey('raw', key));
  const input = concat(prefix, raw);
  if (raw !== key) wipe(raw);
  try {
    if (input.length - prefix.length !== WORKSPACE_KEY_BYTES) throw new E2eeError('bad-input', 'A workspace key is 32 bytes');
    return new Uint8Array(await crypto.subtle.digest('SHA-256', buf(input)));
  } finally {
    wipe(input);
  }
}

/** Compares every byte whatever the first difference, so the time taken tells nothing. */
export function keyHashesEqual(a: Uint8Array, b: Uint8Array): boolean {
  if (!(a instanceof Uint8Array) || !(b instanceof Uint8Array) || a.length !== KEY_HASH_BYTES || b.length !== KEY_HASH_BYTES) return false;
  let difference = 0;
  for (let i = 0; i < KEY_HASH_BYTES; i++) difference |= a[i] ^ b[i];
  return difference === 0;
}
