// KdfParams, stored with the account key record: PBKDF2-HMAC-SHA-256 with its iterations and a 16-byte salt.
// 310,000 iterations is the floor below which a stolen record is too cheap to guess at; 10,000,000 the ceiling
// past which a hostile record could hang the device.
import { fromBase64, randomBytes, toBase64 } from './bytes';
import { E2eeError } from './errors';

export const KDF_ALG = 'PBKDF2-SHA256';
export const DEFAULT_ITERATIONS = 600_000;
export const MIN_ITERATIONS = 310_000;
export const MAX_ITERATIONS = 10_000_000;
export const SALT_BYTES = 16;

export interface KdfParams {
  alg: typeof KDF_ALG;
  iterations: number;
  salt: string;
}

export function newKdfParams(iterations = DEFAULT_ITERATIONS): KdfParams {
  return checkKdfParams({ alg: KDF_ALG, iterations, salt: toBase64(randomBytes(SALT_BYTES)) });
}

export function checkKdfParams(value: unknown): KdfParams {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) throw new E2eeError('bad-format', 'Invalid KDF parameters');
  const params = value as Record<string, unknown>;
  if (params.alg !== KDF_ALG) throw new E2eeError('unsupported-version', 'Unknown KDF');
  const iterations = params.iterations;
  if (typeof iterations !== 'number') throw new E2eeError('bad-format', 'Invalid KDF iterations');
  if (!Number.isInteger(iterations) || iterations < MIN_ITERATIONS) throw new E2eeError('kdf-too-weak', 'PBKDF2 needs at least 310000 iterations');
  if (iterations > MAX_ITERATIONS) throw new E2eeError('bad-input', 'Too many PBKDF2 iterations');
  if (typeof params.salt !== 'string') throw new E2eeError('bad-format', 'Invalid KDF salt');
  let salt: Uint8Array;
  try {
    salt = fromBase64(params.salt);
  } catch {
    throw new E2eeError('bad-format', 'Invalid KDF salt');
  }
  if (salt.length < SALT_BYTES) throw new E2eeError('bad-format', 'Invalid KDF salt');
  return { alg: KDF_ALG, iterations, salt: params.salt };
}
