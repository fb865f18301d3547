// The one failure type of the archive and text-format layer, and the sentence a person is shown for it.

export type TransferErrorCode =
  | 'invalid-zip'
  | 'zip-slip'
  | 'zip-too-many-entries'
  | 'zip-too-large'
  | 'not-found'
  | 'unsupported-format'
  | 'locked'
  | 'cancelled';

export class TransferError extends Error {
  readonly code: TransferErrorCode;
  /** The archive entry whose data could not be read, when it was one entry's. */
  readonly entry?: string;

  constructor(code: TransferErrorCode, message: string, entry?: string) {
    super(message);
    this.name = 'TransferError';
    this.code = code;
    if (entry !== undefined) this.entry = entry;
  }
}

const TEXTS: Readonly<Record<TransferErrorCode, string>> = {
  'invalid-zip': 'That file is not a valid ZIP archive.',
  'zip-slip': 'The ZIP archive contains unsafe file paths and was rejected.',
  'zip-too-many-entries': 'The ZIP archive has too many files to import at once.',
  'zip-too-large': 'The ZIP archive expands past the maximum allowed size.',
  'not-found': 'The selected item could not be found.',
  'unsupported-format': 'This file format is not supported.',
  cancelled: 'The transfer was cancelled.',
  locked: 'This is end-to-end encrypted. Unlock encrypted pages on this device to export it.',
};

export function transferErrorText(error: unknown): string {
  const code = (error as { code?: unknown } | null)?.code;
  if (typeof code === 'string' && Object.hasOwn(TEXTS, code)) return TEXTS[code as TransferErrorCode];
  return error instanceof Error ? error.message : String(error);
}
