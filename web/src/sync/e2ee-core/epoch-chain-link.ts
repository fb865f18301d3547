// EpochChainLink: a sealed record under the previous epoch's workspace key holding the new epoch's key hash, so a
// member who trusts epoch n − 1 can trust epoch n. 61 bytes; epoch 1 has none.
import { KEY_HASH_BYTES, NONCE_BYTES, TAG_BYTES } from './constants';
import { E2eeError } from './errors';
import { keyHashesEqual } from './epoch-key-hash';
import { chainLabel } from './label';
import { openRecord, sealRecord } from './sealed-record';

export const CHAIN_LINK_BYTES = 1 + NONCE_BYTES + KEY_HASH_BYTES + TAG_BYTES;

export async function makeChainLink(previousKey: CryptoKey, workspaceId: string, epoch: number, keyHash: Uint8Array, nonce?: Uint8Array): Promise<Uint8Array> {
  const label = chainLabel(workspaceId, epoch);
  if (!(keyHash instanceof Uint8Array) || keyHash.length !== KEY_HASH_BYTES) throw new E2eeError('bad-input', 'Bad key hash');
  return sealRecord(previousKey, label, keyHash, nonce);
}

/** True only when the link has its length, opens, and holds `expected`; every failure is false. */
export async function verifyChainLink(previousKey: CryptoKey, workspaceId: string, epoch: number, link: Uint8Array, expected: Uint8Array): Promise<boolean> {
  if (!(link instanceof Uint8Array) || link.length !== CHAIN_LINK_BYTES) return false;
  try {
    return keyHashesEqual(await openRecord(previousKey, chainLabel(workspaceId, epoch), link), expected);
  } catch {
    return false;
  }
}
