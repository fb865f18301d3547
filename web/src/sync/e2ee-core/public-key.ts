// Account and ephemeral keys are ECDH P-256; a public key travels as the Base64 text of its SPKI encoding.
import { buf, fromBase64, toBase64, toHex } from './bytes';
import { E2eeError } from './errors';

export const ECDH = { name: 'ECDH', namedCurve: 'P-256' } as const;

export async function importPublicKey(text: string): Promise<CryptoKey> {
  const spki = fromBase64(text);
  try {
    return await crypto.subtle.importKey('spki', buf(spki), ECDH, true, []);
  } catch {
    throw new E2eeError('bad-format', 'Invalid public key');
  }
}

export async function exportPublicKey(key: CryptoKey): Promise<string> {
  return toBase64(new Uint8Array(await crypto.subtle.exportKey('spki', key)));
}

export async function importPrivateKey(pkcs8: Uint8Array, extractable: boolean): Promise<CryptoKey> {
  try {
    return await crypto.subtle.importKey('pkcs8', buf(pkcs8), ECDH, extractable, ['deriveBits']);
  } catch {
    throw new E2eeError('bad-format', 'Invalid private key');
  }
}

/** The 32-byte ECDH secret of a private key with a public key. */
export async function ecdhSecret(privateKey: CryptoKey, publicKey: CryptoKey): Promise<Uint8Array> {
  return new Uint8Array(await crypto.subtle.deriveBits({ name: 'ECDH', public: publicKey }, privateKey, 256));
}

/** SHA-256 of the SPKI bytes; the first 20 bytes in lower-case hex. */
export async function keyFingerprint(publicKey: string): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', buf(fromBase64(publicKey))));
  return toHex(digest.subarray(0, 20));
}

/** What a person compares by eye: the first 20 hex characters in upper case, in groups of four. */
export function fingerprintDisplay(fingerprint: string): string {
  if (typeof fingerprint !== 'string' || !/^[0-9a-fA-F]{40}$/.test(fingerprint)) throw new E2eeError('bad-format', 'Invalid fingerprint');
  return fingerprint.slice(0, 20).toUpperCase().match(/.{4}/g)!.join(' ');
}
