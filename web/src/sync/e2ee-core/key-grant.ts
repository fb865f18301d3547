// KeyGrant: one workspace key given to one member.
//
//   offset  size  field
//   0       1     version, 2
//   1       12    nonce
//   13      48    AES-GCM ciphertext + tag of the 32 raw bytes of the workspace key (additional data: the grant label)
//
// Exactly 61 bytes; it travels beside the Base64 SPKI text of a fresh ephemeral P-256 key (`ephemeralPublic`).
// Its key is HKDF-SHA-256 (empty salt, the grant label as info) over ECDH(ephemeral, recipient) followed by
// ECDH(granter, recipient): the ephemeral half keeps old grants safe, the granter half proves who gave the key.
import { buf, concat, wipe } from './bytes';
import { GRANT_VERSION, NONCE_BYTES, TAG_BYTES, WORKSPACE_KEY_BYTES } from './constants';
import { AES_KEY, AES_USES, gcmOpen, gcmSeal, pickNonce } from './aes';
import { E2eeError } from './errors';
import { grantLabel, type GrantParties } from './label';
import { ECDH, ecdhSecret, exportPublicKey, importPublicKey } from './public-key';

export const KEY_GRANT_BYTES = 1 + NONCE_BYTES + WORKSPACE_KEY_BYTES + TAG_BYTES;

export type GrantPlace = Omit<GrantParties, 'ephemeralPublic'>;

async function grantKey(first: Uint8Array, second: Uint8Array, label: Uint8Array): Promise<CryptoKey> {
  const material = concat(first, second);
  wipe(first, second);
  try {
    const base = await crypto.subtle.importKey('raw', buf(material), 'HKDF', false, ['deriveKey']);
    return await crypto.subtle.deriveKey({ name: 'HKDF', hash: 'SHA-256', salt: new Uint8Array(0), info: buf(label) }, base, AES_KEY, false, AES_USES);
  } finally {
    wipe(material);
  }
}

export function checkGrant(grant: Uint8Array): void {
  if (grant.length !== KEY_GRANT_BYTES) throw new E2eeError('bad-format', 'Invalid grant length');
  if (grant[0] !== GRANT_VERSION) throw new E2eeError('unsupported-version', 'Unknown grant version');
}

/** Seals `workspaceKey` (extractable, or its 32 raw bytes) for the recipient; `ephemeral` is fixed only in tests. */
export async function sealGrant(
  place: GrantPlace,
  granterPrivate: CryptoKey,
  workspaceKey: CryptoKey | Uint8Array,
  options: { ephemeral?: CryptoKeyPair; nonce?: Uint8Array } = {},
): Promise<{ grant: Uint8Array; ephemeralPublic: string }> {
  const iv = pickNonce(options.nonce);
  const ephemeral = options.ephemeral ?? ((await crypto.subtle.generateKey(ECDH, false, ['deriveBits'])) as CryptoKeyPair);
  const ephemeralPublic = await exportPublicKey(ephemeral.publicKey);
  const label = grantLabel({ ...place, ephemeralPublic });
  const recipient = await importPublicKey(place.recipientPublic);
  const key = await grantKey(await ecdhSecret(ephemeral.privateKey, recipient), await ecdhSecret(granterPrivate, recipient), label);
  const raw = workspaceKey instanceof Uint8Array ? workspaceKey.slice() : new Uint8Array(await crypto.subtle.exportKey('raw', workspaceKey));
  try {
    if (raw.length !== WORKSPACE_KEY_BYTES) throw new E2eeError('bad-input', 'A workspace key is 32 bytes');
    return { grant: concat(Uint8Array.of(GRANT_VERSION), iv, await gcmSeal(key, iv, label, raw)), ephemeralPublic };
  } finally {
    wipe(raw);
  }
}

/** Opens a grant with the recipient's private key; the workspace key comes back not extractable unless asked. */
export async function openGrant(
  place: GrantPlace,
  recipientPrivate: CryptoKey,
  grant: Uint8Array,
  ephemeralPublic: string,
  options: { extractable?: boolean } = {},
): Promise<CryptoKey> {
  checkGrant(grant);
  const label = grantLabel({ ...place, ephemeralPublic });
  const ephemeral = await importPublicKey(ephemeralPublic);
  const granter = await importPublicKey(place.granterPublic);
  const key = await grantKey(await ecdhSecret(recipientPrivate, ephemeral), await ecdhSecret(recipientPrivate, granter), label);
  const raw = await gcmOpen(key, grant.subarray(1, 1 + NONCE_BYTES), label, grant.subarray(1 + NONCE_BYTES));
  try {
    if (raw.length !== WORKSPACE_KEY_BYTES) throw new E2eeError('bad-format', 'A workspace key is 32 bytes');
    return await crypto.subtle.importKey('raw', buf(raw), AES_KEY, options.extractable === true, AES_USES);
  } finally {
    wipe(raw);
  }
}
