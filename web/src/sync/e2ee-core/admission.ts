// Admission: the record that lets one person into an epoch, sealed with the epoch's key; the label names the
// admitted user, and the plaintext is the UTF-8 JSON {userId, publicKey}.
import { utf8 } from './bytes';
import { E2eeError } from './errors';
import { admissionLabel, canonicalPublicKey } from './label';
import { parseJsonRecord, type RosterEntry } from './epoch-roster';
import { openRecord, sealRecord } from './sealed-record';

export async function sealAdmission(key: CryptoKey, workspaceId: string, epoch: number, admitted: RosterEntry, nonce?: Uint8Array): Promise<Uint8Array> {
  const label = admissionLabel(workspaceId, epoch, admitted.userId);
  const plain = { userId: admitted.userId, publicKey: canonicalPublicKey(admitted.publicKey) };
  return sealRecord(key, label, utf8(JSON.stringify(plain)), nonce);
}

/** Opens the admission of `userId`; a record naming anyone else inside is refused. */
export async function openAdmission(key: CryptoKey, workspaceId: string, epoch: number, userId: string, record: Uint8Array): Promise<RosterEntry> {
  const value = parseJsonRecord(await openRecord(key, admissionLabel(workspaceId, epoch, userId), record)) as RosterEntry | null;
  if (typeof value !== 'object' || value === null || typeof value.userId !== 'string' || typeof value.publicKey !== 'string') {
    throw new E2eeError('bad-format', 'Invalid record');
  }
  if (value.userId !== userId) throw new E2eeError('bad-format', 'Admission for another person');
  return { userId: value.userId, publicKey: value.publicKey };
}
