// Failures of reading a backup, and the sentence shown for any failed restore.

export type BackupErrorCode = 'not-a-backup' | 'corrupt' | 'unsupported-version' | 'sealed';

export class BackupError extends Error {
  readonly code: BackupErrorCode;

  constructor(code: BackupErrorCode, message: string) {
    super(message);
    this.name = 'BackupError';
    this.code = code;
  }
}

export const DAMAGED = 'The backup is damaged: ';

export function damaged(detail: string): BackupError {
  return new BackupError('corrupt', DAMAGED + detail);
}

// Errors that crossed the worker boundary arrive as plain errors carrying only their message.
const OWN_MESSAGES = [
  'This file is not a Norvane backup',
  DAMAGED.trimEnd().replace(/:$/, ''),
  'This backup was made by a newer version',
  'This backup has ',
  'This workspace is synced',
];
const NO_SPACE = /quota|disk is full|sqlite_full|no space/i;

export function backupErrorText(error: unknown): string {
  const message = error instanceof Error ? error.message : String(error);
  if (error instanceof BackupError || OWN_MESSAGES.some((start) => message.startsWith(start))) return message;
  if (NO_SPACE.test(message)) {
    return 'There is not enough storage space on this device to restore the backup. Nothing was changed.';
  }
  return `The backup could not be restored (${message}). Nothing was changed.`;
}
