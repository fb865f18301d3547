// KeyAnchor: a person's own note of the newest workspace key they trust, sealed with a key only they can derive
// (HKDF over the ECDH secret of their private key with their own public key). Plaintext 36 bytes: the epoch (u32,
// big-endian) then the key hash; 65 bytes in all.
import { buf, concat, readU32, u32, wipe } from './bytes';
import { KEY_HASH_BYTES, NONCE_BYTES, TAG_BYTES } from './constants';
import { AES_KEY, AES_USES } from './aes';
import { E2eeError } from './errors';
import { anchorKeyLabel, anchorLabel, checkEpoch } from './label';
import { ecdhSecret, importPublicKey } from './public-key';
import { openRecord, sealRecord } from './sealed-record';

export const KEY_ANCHOR_BYTES = 1 + NONCE_BYTES + 4 + KEY_HASH_BYTES + TAG_BYTES;

export interface AnchorPlace {
  userId: string;
  workspaceId: string;
  publicKey: string;
}

export async function deriveAnchorKey(privateKey: CryptoKey, userId: string, publicKey: string): Promise<CryptoKey> {
  const info = anchorKeyLabel(userId, publicKey);
  const secret = await ecdhSecret(privateKey, await importPublicKey(publicKey));
  try {
    const base = await crypto.subtle.importKey('raw', buf(secret), 'HKDF', false, ['deriveKey']);
    return await crypto.subtle.deriveKey({ name: 'HKDF', hash: 'SHA-256', salt: new Uint8Array(0), info: buf(info) }, base, AES_KEY, false, AES_USES);
  } finally {
    wipe(secret);
  }
}

export async function sealAnchor(anchorKey: CryptoKey, place: AnchorPlace, epoch: number, keyHash: Uint8Array, nonce?: Uint8Array): Promise<Uint8Array> {
  const label = anchorLabel(place.userId, place.workspaceId, place.publicKey);
  checkEpoch(epoch);
  if (!(keyHash instanceof Uint8Array) || keyHash.length !== KEY_HASH_BYTES) throw new E2eeError('bad-input', 'Bad key hash');
  return sealRecord(anchorKey, label, concat(u32(epoch), keyHash), nonce);
}

export async function openAnchor(anchorKey: CryptoKey, place: AnchorPlace, anchor: Uint8Array): Promise<{ epoch: number; keyHash: Uint8Array }> {
  if (anchor.length !== KEY_ANCHOR_BYTES) throw new E2eeError('bad-format', 'Invalid anchor length');
  const plain = await openRecord(anchorKey, anchorLabel(place.userId, place.workspaceId, place.publicKey), anchor);
  const epoch = readU32(plain, 0);
  if (epoch === 0) throw new E2eeError('bad-format', 'Invalid epoch');
  return { epoch, keyHash: plain.slice(4) };
}
