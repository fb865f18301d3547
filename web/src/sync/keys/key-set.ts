// Making an account key set and opening it again with a secret. The private key exists in extractable form only
// while it is wrapped; what the device keeps is a non-extractable copy.
import {
  ECDH, E2eeError, deriveRecoveryWrappingKey, derivePassphraseKey, exportPublicKey, fromBase64, importPrivateKey,
  isE2eeError, newKdfParams, newRecoveryKey, parseRecoveryKey, recoveryKeyText, toBase64, unwrapAccountKey, wipe,
  wrapAccountKey, type KdfParams, type WrapMethod,
} from '../e2ee-core';
import type { AccountKeyRecord, KeyRecordBody, KeyWriteMode } from './account-record';
import { passphraseProblem } from './passphrase-rule';
import { UnlockError } from './unlock-error';

export type UnlockSecret = { passphrase: string } | { recoveryKey: string };

export function checkNewPassphrase(passphrase: string): void {
  const problem = passphraseProblem(passphrase);
  if (problem) throw new E2eeError('bad-input', problem);
}

export async function wrapWithPassphrase(userId: string, publicKey: string, privateKey: CryptoKey, passphrase: string, kdf: KdfParams): Promise<string> {
  const key = await derivePassphraseKey(passphrase, kdf);
  return toBase64(await wrapAccountKey(key, { userId, method: 'passphrase', publicKey }, privateKey));
}

/** A fresh recovery key, its wrapping of `privateKey`, and the text the person saves. */
export async function wrapWithNewRecoveryKey(userId: string, publicKey: string, privateKey: CryptoKey): Promise<{ wrapped: string; text: string }> {
  const recovery = newRecoveryKey();
  try {
    const key = await deriveRecoveryWrappingKey(recovery);
    const wrapped = toBase64(await wrapAccountKey(key, { userId, method: 'recovery', publicKey }, privateKey));
    return { wrapped, text: recoveryKeyText(recovery) };
  } finally {
    wipe(recovery);
  }
}

export interface KeySet {
  body: KeyRecordBody;
  /** The non-extractable copy the device keeps. */
  devicePrivate: CryptoKey;
  recoveryText: string;
}

export async function makeKeySet(userId: string, passphrase: string, mode: Extract<KeyWriteMode, 'create' | 'reset'>, iterations?: number): Promise<KeySet> {
  checkNewPassphrase(passphrase);
  const pair = (await crypto.subtle.generateKey(ECDH, true, ['deriveBits'])) as CryptoKeyPair;
  const publicKey = await exportPublicKey(pair.publicKey);
  const kdf = newKdfParams(iterations);
  const wrappedByPassphrase = await wrapWithPassphrase(userId, publicKey, pair.privateKey, passphrase, kdf);
  const recovery = await wrapWithNewRecoveryKey(userId, publicKey, pair.privateKey);
  const pkcs8 = new Uint8Array(await crypto.subtle.exportKey('pkcs8', pair.privateKey));
  try {
    const devicePrivate = await importPrivateKey(pkcs8, false);
    return { body: { mode, publicKey, kdf, wrappedByPassphrase, wrappedByRecovery: recovery.wrapped }, devicePrivate, recoveryText: recovery.text };
  } finally {
    wipe(pkcs8);
  }
}

async function openWith(record: AccountKeyRecord, userId: string, method: WrapMethod, key: CryptoKey, extractable: boolean): Promise<CryptoKey> {
  const wrapped = fromBase64(method === 'passphrase' ? record.wrappedByPassphrase : record.wrappedByRecovery);
  try {
    return await unwrapAccountKey(key, { userId, method, publicKey: record.publicKey }, wrapped, { extractable });
  } catch (error) {
    if (isE2eeError(error, 'decrypt-failed')) throw new UnlockError(method === 'passphrase' ? 'wrong-passphrase' : 'wrong-recovery-key');
    throw error;
  }
}

/** The account's private key, opened with a passphrase or a recovery key; wrong secrets are `UnlockError`s. */
export async function unwrapWithSecret(record: AccountKeyRecord, userId: string, secret: UnlockSecret, extractable = false): Promise<CryptoKey> {
  if ('passphrase' in secret) return openWith(record, userId, 'passphrase', await derivePassphraseKey(secret.passphrase, record.kdf), extractable);
  let recovery: Uint8Array;
  try {
    recovery = parseRecoveryKey(secret.recoveryKey);
  } catch (error) {
    if (isE2eeError(error, 'bad-recovery-key')) throw new UnlockError('bad-recovery-key');
    throw error;
  }
  try {
    return openWith(record, userId, 'recovery', await deriveRecoveryWrappingKey(recovery), extractable);
  } finally {
    wipe(recovery);
  }
}
