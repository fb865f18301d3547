// Every refusal of the encryption core is an `E2eeError`: a code the caller branches on and one plain sentence.

export type E2eeErrorCode = 'bad-format' | 'bad-input' | 'decrypt-failed' | 'unsupported-version' | 'kdf-too-weak' | 'bad-recovery-key';

export class E2eeError extends Error {
  readonly code: E2eeErrorCode;

  constructor(code: E2eeErrorCode, message: string) {
    super(message);
    this.name = 'E2eeError';
    this.code = code;
  }
}

export function isE2eeError(value: unknown, code?: E2eeErrorCode): value is E2eeError {
  return value instanceof E2eeError && (code === undefined || value.code === code);
}

export const decryptFailed = () => new E2eeError('decrypt-failed', 'Decryption failed');
