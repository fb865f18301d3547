// Labels bind every ciphertext to its place: a list of parts (numbers in decimal) joined by NUL, as UTF-8, used as
// AES-GCM additional data or HKDF info. Every label starts with the prefix and a purpose word of its own, so a
// ciphertext moved to another workspace, epoch, document or person fails to open.
import { fromBase64, toBase64, utf8 } from './bytes';
import { LABEL_PREFIX, MAX_EPOCH, PURPOSE } from './constants';
import { E2eeError } from './errors';

export type LabelPart = string | number;

export function e2eeLabel(parts: readonly LabelPart[]): Uint8Array {
  const texts = parts.map(String);
  for (const text of texts) if (text.includes('\0')) throw new E2eeError('bad-input', 'AAD part contains NUL');
  return utf8(texts.join('\0'));
}

export function checkId(value: unknown, message: string): string {
  if (typeof value !== 'string' || value === '' || value.includes('\0')) throw new E2eeError('bad-input', message);
  return value;
}

export function checkEpoch(epoch: unknown): number {
  if (typeof epoch !== 'number' || !Number.isInteger(epoch) || epoch < 1 || epoch > MAX_EPOCH) throw new E2eeError('bad-input', 'Invalid epoch');
  return epoch;
}

/** A public key text as labels use it: decoded from Base64 and encoded again. */
export function canonicalPublicKey(text: string): string {
  return toBase64(fromBase64(text));
}

export const SEALED_DOC_KINDS = ['epage', 'edb'] as const;
export type SealedDocKind = (typeof SEALED_DOC_KINDS)[number];
export type WrapMethod = 'passphrase' | 'recovery';

const workspace = (id: string) => checkId(id, 'Invalid workspace id');
const user = (id: string) => checkId(id, 'Invalid user id');

export const fileLabel = (epoch: number) => e2eeLabel([LABEL_PREFIX, PURPOSE.file, 1, checkEpoch(epoch)]);

export function entryLabel(kind: 0 | 1, docKind: SealedDocKind, docId: string, epoch: number): Uint8Array {
  return e2eeLabel([LABEL_PREFIX, PURPOSE.entry, 1, kind, docKind, checkId(docId, 'Invalid doc id'), checkEpoch(epoch)]);
}

export function accountLabel(userId: string, method: WrapMethod, publicKey: string): Uint8Array {
  if (method !== 'passphrase' && method !== 'recovery') throw new E2eeError('bad-input', 'Invalid wrap method');
  return e2eeLabel([LABEL_PREFIX, PURPOSE.account, user(userId), method, canonicalPublicKey(publicKey)]);
}

export interface GrantParties {
  workspaceId: string;
  epoch: number;
  recipientId: string;
  recipientPublic: string;
  granterId: string;
  granterPublic: string;
  ephemeralPublic: string;
}

export function grantLabel(p: GrantParties): Uint8Array {
  return e2eeLabel([
    LABEL_PREFIX, PURPOSE.grant, workspace(p.workspaceId), checkEpoch(p.epoch),
    user(p.recipientId), canonicalPublicKey(p.recipientPublic),
    checkId(p.granterId, 'Invalid granter id'), canonicalPublicKey(p.granterPublic),
    canonicalPublicKey(p.ephemeralPublic),
  ]);
}

export const probeLabel = () => e2eeLabel([LABEL_PREFIX, PURPOSE.probe]);

export function chainLabel(workspaceId: string, epoch: number): Uint8Array {
  checkEpoch(epoch);
  if (epoch === 1) throw new E2eeError('bad-input', 'Epoch 1 has no chain link');
  return e2eeLabel([LABEL_PREFIX, PURPOSE.chain, workspace(workspaceId), epoch - 1, epoch]);
}

export const anchorKeyLabel = (userId: string, publicKey: string) =>
  e2eeLabel([LABEL_PREFIX, PURPOSE.anchorKey, user(userId), canonicalPublicKey(publicKey)]);

export const anchorLabel = (userId: string, workspaceId: string, publicKey: string) =>
  e2eeLabel([LABEL_PREFIX, PURPOSE.anchor, user(userId), workspace(workspaceId), canonicalPublicKey(publicKey)]);

export const rosterLabel = (workspaceId: string, epoch: number) =>
  e2eeLabel([LABEL_PREFIX, PURPOSE.roster, workspace(workspaceId), checkEpoch(epoch)]);

export const admissionLabel = (workspaceId: string, epoch: number, userId: string) =>
  e2eeLabel([LABEL_PREFIX, PURPOSE.admission, workspace(workspaceId), checkEpoch(epoch), user(userId)]);

/** HKDF info of the recovery wrapping key. */
export const recoveryInfo = () => e2eeLabel([LABEL_PREFIX, PURPOSE.recoveryInfo]);

/** What the epoch key hash puts before the raw key; the trailing NUL ends the epoch's digits. */
export const keyHashPrefix = (workspaceId: string, epoch: number) =>
  e2eeLabel([LABEL_PREFIX, PURPOSE.keyHash, workspace(workspaceId), checkEpoch(epoch), '']);
