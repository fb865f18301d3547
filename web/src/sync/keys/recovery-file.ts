// The recovery key as a file the person keeps or prints: "norvane-recovery-key.txt", UTF-8, lines joined by LF.
import { saveFile } from '../../platform/save-file';

export const RECOVERY_FILE_NAME = 'norvane-recovery-key.txt';

export function recoveryFileText(recoveryKey: string, made: Date, email?: string | null): string {
  return [
    'Norvane recovery key',
    '',
    recoveryKey,
    '',
    ...(email ? ['Account: ' + email] : []),
    'Made: ' + made.toISOString().slice(0, 10),
    '',
    'This key opens your encrypted pages if you forget your encryption passphrase.',
    'Keep it somewhere safe and private. Anyone with it and your account can read your encrypted pages.',
    'Norvane cannot recover it for you.',
  ].join('\n');
}

export function saveRecoveryFile(text: string): Promise<void> {
  return saveFile(new Blob([text], { type: 'text/plain;charset=utf-8' }), RECOVERY_FILE_NAME);
}

/** Prints the text from a hidden frame, so the page itself is not what gets printed. */
export function printRecoveryFile(text: string, doc: Document = document): void {
  const frame = doc.createElement('iframe');
  frame.style.display = 'none';
  doc.body.appendChild(frame);
  const inner = frame.contentDocument!;
  const pre = inner.createElement('pre');
  pre.textContent = text;
  inner.body.appendChild(pre);
  frame.contentWindow!.print();
  frame.remove();
}
