// AES-GCM as every form uses it: a 12-byte nonce, the 16-byte tag after the ciphertext, the label as additional
// data. Any refusal to open is the one "decrypt-failed", so no form tells a wrong key from a changed byte.
import { buf, randomBytes } from './bytes';
import { NONCE_BYTES } from './constants';
import { E2eeError, decryptFailed } from './errors';

export function pickNonce(nonce?: Uint8Array): Uint8Array {
  if (nonce === undefined) return randomBytes(NONCE_BYTES);
  if (!(nonce instanceof Uint8Array) || nonce.length !== NONCE_BYTES) throw new E2eeError('bad-input', 'Nonce must be 12 bytes');
  return nonce;
}

export async function gcmSeal(key: CryptoKey, nonce: Uint8Array, label: Uint8Array, plaintext: Uint8Array): Promise<Uint8Array> {
  const sealed = await crypto.subtle.encrypt({ name: 'AES-GCM', iv: buf(nonce), additionalData: buf(label), tagLength: 128 }, key, buf(plaintext));
  return new Uint8Array(sealed);
}

export async function gcmOpen(key: CryptoKey, nonce: Uint8Array, label: Uint8Array, ct: Uint8Array): Promise<Uint8Array> {
  try {
    const plain = await crypto.subtle.decrypt({ name: 'AES-GCM', iv: buf(nonce), additionalData: buf(label), tagLength: 128 }, key, buf(ct));
    return new Uint8Array(plain);
  } catch {
    throw decryptFailed();
  }
}

/** A derived AES-GCM 256 key, never extractable. */
export const AES_KEY = { name: 'AES-GCM', length: 256 } as const;
export const AES_USES: KeyUsage[] = ['encrypt', 'decrypt'];
