// The two keys that wrap the account's private key: one from the passphrase (PBKDF2), one from the recovery key
// (HKDF). Both are AES-GCM 256 and never extractable.
import { buf, fromBase64, utf8, wipe } from './bytes';
import { AES_KEY, AES_USES } from './aes';
import { E2eeError } from './errors';
import { checkKdfParams, type KdfParams } from './kdf-params';
import { recoveryInfo } from './label';
import { RECOVERY_KEY_BYTES } from './recovery-key';

export async function derivePassphraseKey(passphrase: string, params: KdfParams): Promise<CryptoKey> {
  const kdf = checkKdfParams(params);
  if (typeof passphrase !== 'string' || passphrase === '') throw new E2eeError('bad-input', 'Empty passphrase');
  // The same passphrase typed on another keyboard may arrive composed differently; NFC makes it one byte string.
  const secret = utf8(passphrase.normalize('NFC'));
  try {
    const base = await crypto.subtle.importKey('raw', buf(secret), 'PBKDF2', false, ['deriveKey']);
    return await crypto.subtle.deriveKey(
      { name: 'PBKDF2', hash: 'SHA-256', salt: buf(fromBase64(kdf.salt)), iterations: kdf.iterations },
      base, AES_KEY, false, AES_USES,
    );
  } finally {
    wipe(secret);
  }
}

export async function deriveRecoveryWrappingKey(recoveryKey: Uint8Array): Promise<CryptoKey> {
  if (!(recoveryKey instanceof Uint8Array) || recoveryKey.length !== RECOVERY_KEY_BYTES) throw new E2eeError('bad-input', 'A recovery key is 16 bytes');
  const base = await crypto.subtle.importKey('raw', buf(recoveryKey), 'HKDF', false, ['deriveKey']);
  return crypto.subtle.deriveKey({ name: 'HKDF', hash: 'SHA-256', salt: new Uint8Array(0), info: buf(recoveryInfo()) }, base, AES_KEY, false, AES_USES);
}
