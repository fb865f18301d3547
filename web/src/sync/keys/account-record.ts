// The server's record of the account key: the public key, the KDF parameters and the two wrapped copies of the
// private key. The server's listed fingerprint is never shown as is: a server that lies about it could make a
// person trust another key, so the fingerprint is always computed here from the record's public key.
import { apiFetch, jsonBody } from '../../session/connection';
import { WorkspaceRequestError } from '../../session/errors';
import { E2eeError, checkKdfParams, keyFingerprint, type KdfParams } from '../e2ee-core';

export interface AccountKeyRecord {
  publicKey: string;
  kdf: KdfParams;
  wrappedByPassphrase: string;
  wrappedByRecovery: string;
  fingerprint: string;
}

export type KeyWriteMode = 'create' | 'rewrap' | 'reset';

export interface KeyRecordBody {
  mode: KeyWriteMode;
  publicKey: string;
  kdf: KdfParams;
  wrappedByPassphrase: string;
  wrappedByRecovery: string;
}

export const E2EE_ME_PATH = '/api/v1/e2ee/me';

async function readRecord(response: Response): Promise<AccountKeyRecord> {
  const raw = (await response.json().catch(() => null)) as Record<string, unknown> | null;
  if (!raw || typeof raw !== 'object') throw new E2eeError('bad-format', 'Invalid key record');
  const { publicKey, wrappedByPassphrase, wrappedByRecovery } = raw;
  if (typeof publicKey !== 'string' || typeof wrappedByPassphrase !== 'string' || typeof wrappedByRecovery !== 'string') {
    throw new E2eeError('bad-format', 'Invalid key record');
  }
  // The kdf is checked when it is used, so a record with a weak one still shows as set up and says why it fails.
  const kdf = raw.kdf as KdfParams;
  return { publicKey, kdf, wrappedByPassphrase, wrappedByRecovery, fingerprint: await keyFingerprint(publicKey) };
}

/** The signed-in account's record, or null when it has none ("NO_KEY"). */
export async function getMyKey(): Promise<AccountKeyRecord | null> {
  try {
    return await readRecord(await apiFetch(E2EE_ME_PATH));
  } catch (error) {
    if (error instanceof WorkspaceRequestError && error.code === 'NO_KEY') return null;
    throw error;
  }
}

export async function putMyKey(body: KeyRecordBody): Promise<AccountKeyRecord> {
  checkKdfParams(body.kdf);
  return readRecord(await apiFetch(E2EE_ME_PATH, { method: 'PUT', ...jsonBody(body) }));
}
