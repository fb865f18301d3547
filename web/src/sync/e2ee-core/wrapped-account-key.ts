// WrappedAccountKey: the account's private key (PKCS#8) under a passphrase key or a recovery wrapping key.
//
//   offset  size  field
//   0       1     version, 1
//   1       12    nonce
//   13      rest  AES-GCM ciphertext + tag of the PKCS#8 bytes (additional data: the account label with the user
//                 id, the wrap method and the canonical public key)
//
// At least 29 bytes. The plain PKCS#8 bytes exist only for the moment of wrapping or importing, then are zeroed.
import { concat, wipe } from './bytes';
import { FORMAT_VERSION, NONCE_BYTES, TAG_BYTES } from './constants';
import { gcmOpen, gcmSeal, pickNonce } from './aes';
import { E2eeError } from './errors';
import { accountLabel, type WrapMethod } from './label';
import { importPrivateKey } from './public-key';

export const WRAPPED_KEY_MIN = 1 + NONCE_BYTES + TAG_BYTES;

export interface AccountWrapPlace {
  userId: string;
  method: WrapMethod;
  publicKey: string;
}

/** Wraps an extractable private key, or PKCS#8 bytes the caller owns (left as they are). */
export async function wrapAccountKey(
  wrappingKey: CryptoKey,
  place: AccountWrapPlace,
  privateKey: CryptoKey | Uint8Array,
  nonce?: Uint8Array,
): Promise<Uint8Array> {
  const label = accountLabel(place.userId, place.method, place.publicKey);
  const iv = pickNonce(nonce);
  const exported = privateKey instanceof Uint8Array ? null : new Uint8Array(await crypto.subtle.exportKey('pkcs8', privateKey));
  try {
    return concat(Uint8Array.of(FORMAT_VERSION), iv, await gcmSeal(wrappingKey, iv, label, exported ?? (privateKey as Uint8Array)));
  } finally {
    wipe(exported);
  }
}

export function checkWrappedKey(wrapped: Uint8Array): void {
  if (wrapped.length < WRAPPED_KEY_MIN) throw new E2eeError('bad-format', 'Wrapped key too short');
  if (wrapped[0] !== FORMAT_VERSION) throw new E2eeError('unsupported-version', 'Unknown wrap version');
}

export async function unwrapAccountKey(
  wrappingKey: CryptoKey,
  place: AccountWrapPlace,
  wrapped: Uint8Array,
  options: { extractable?: boolean } = {},
): Promise<CryptoKey> {
  checkWrappedKey(wrapped);
  const label = accountLabel(place.userId, place.method, place.publicKey);
  const pkcs8 = await gcmOpen(wrappingKey, wrapped.subarray(1, 1 + NONCE_BYTES), label, wrapped.subarray(1 + NONCE_BYTES));
  try {
    return await importPrivateKey(pkcs8, options.extractable === true);
  } finally {
    wipe(pkcs8);
  }
}
