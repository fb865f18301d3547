// RecoveryKey: 16 random bytes a person keeps, shown as "ZQRK" and six groups: the 128-bit value (big-endian) as
// 26 Crockford Base32 symbols (the top two of the 130 bits are zero), then one check symbol, the value modulo 37
// in Crockford's check alphabet. The check catches any single changed symbol, so a typo is told from a wrong key.
//   ZQRK-XXXXX-XXXXX-XXXXX-XXXXX-XXXXX-XC
import { randomBytes } from './bytes';
import { E2eeError } from './errors';

export const RECOVERY_KEY_BYTES = 16;
export const RECOVERY_PREFIX = 'ZQRK';
const SYMBOLS = '0123456789ABCDEFGHJKMNPQRSTVWXYZ';
const CHECK_SYMBOLS = SYMBOLS + '*~$=U';
const DATA_LENGTH = 26;

const refuse = (message: string) => new E2eeError('bad-recovery-key', message);

export const newRecoveryKey = (): Uint8Array => randomBytes(RECOVERY_KEY_BYTES);

function toValue(bytes: Uint8Array): bigint {
  let value = 0n;
  for (const byte of bytes) value = (value << 8n) | BigInt(byte);
  return value;
}

export function recoveryKeyText(bytes: Uint8Array): string {
  if (!(bytes instanceof Uint8Array) || bytes.length !== RECOVERY_KEY_BYTES) throw new E2eeError('bad-input', 'A recovery key is 16 bytes');
  const value = toValue(bytes);
  let symbols = '';
  for (let i = DATA_LENGTH - 1; i >= 0; i--) symbols += SYMBOLS[Number((value >> BigInt(5 * i)) & 31n)];
  symbols += CHECK_SYMBOLS[Number(value % 37n)];
  const groups = [0, 5, 10, 15, 20].map((at) => symbols.slice(at, at + 5));
  return [RECOVERY_PREFIX, ...groups, symbols.slice(25)].join('-');
}

// Symbols people mistake for others read as what they look like.
const LOOK_ALIKE: Record<string, string> = { I: '1', L: '1', O: '0' };

export function parseRecoveryKey(text: string): Uint8Array {
  let symbols = String(text).toUpperCase().replace(/[\s-]+/g, '');
  if (symbols.length === 31 && symbols.startsWith(RECOVERY_PREFIX)) symbols = symbols.slice(4);
  if (symbols.length !== DATA_LENGTH + 1) throw refuse('A recovery key has 27 characters after ZQRK');
  symbols = symbols.replace(/[ILO]/g, (c) => LOOK_ALIKE[c]);
  let value = 0n;
  for (const symbol of symbols.slice(0, DATA_LENGTH)) {
    const digit = SYMBOLS.indexOf(symbol);
    if (digit < 0) throw refuse('The recovery key has a character that is not allowed');
    value = (value << 5n) | BigInt(digit);
  }
  const check = CHECK_SYMBOLS.indexOf(symbols[DATA_LENGTH]);
  if (check < 0) throw refuse('The recovery key has a character that is not allowed');
  if (value >> 128n) throw refuse('The recovery key is out of range');
  if (BigInt(check) !== value % 37n) throw refuse('The recovery key has a typo');
  const bytes = new Uint8Array(RECOVERY_KEY_BYTES);
  for (let i = RECOVERY_KEY_BYTES - 1; i >= 0; i--) {
    bytes[i] = Number(value & 255n);
    value >>= 8n;
  }
  return bytes;
}


