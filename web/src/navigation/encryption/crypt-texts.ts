// The words of encrypting and decrypting a node: the node menu's entry and why it is off, and the dialog.
import type { E2eeAccountState } from '../../sync/keys/account-state';

export type CryptMode = 'encrypt' | 'decrypt';

export interface EntryInput {
  /** Encryption is offered for this workspace. */
  available: boolean;
  kind: 'page' | 'database' | 'folder';
  encrypted: boolean;
  /** Its decryption started on the server and has not finished. */
  unsealing: boolean;
  insideDatabase: boolean;
  readOnly: boolean;
  account: E2eeAccountState;
  online: boolean;
}

export interface CryptEntry {
  label: string;
  mode: CryptMode;
  disabledReason?: string;
  /** The reason is fixed in the encryption settings. */
  toSettings?: boolean;
}

export function cryptEntry(input: EntryInput): CryptEntry | null {
  if (!input.available || input.kind === 'folder') return null;
  const mode: CryptMode = input.encrypted || input.unsealing ? 'decrypt' : 'encrypt';
  const noun = input.kind === 'database' ? 'database' : 'page';
  const label = input.unsealing ? 'Finish decrypting…' : `${mode === 'encrypt' ? 'Encrypt' : 'Decrypt'} ${noun}…`;
  const off = (disabledReason: string, toSettings = false): CryptEntry => ({ label, mode, disabledReason, ...(toSettings ? { toSettings } : {}) });
  if (input.insideDatabase) return off(mode === 'encrypt' ? 'Rows are encrypted with their database.' : 'Rows are decrypted with their database.');
  if (input.readOnly) return off('Only members can change encryption.');
  if (input.account === 'not-set-up') return off('Set up encryption in Settings first.', true);
  if (input.account === 'unlocked' && !input.online) return off('Go online to change encryption.');
  if (input.account !== 'unlocked') return off('Unlock encrypted pages first.', true);
  return { label, mode };
}

export interface DialogInput {
  mode: CryptMode;
  kind: 'page' | 'database';
  title: string;
  /** The node itself is still in the state to change from. */
  selfChanges: boolean;
  rows: number;
  subPages: number;
}

export interface DialogBox {
  label: string;
  checked: boolean;
  disabled: boolean;
}

export interface DialogTexts {
  title: string;
  body: string;
  box: DialogBox | null;
  submit: string;
  destructive: boolean;
}

const counted = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export function cryptDialogTexts(input: DialogInput): DialogTexts {
  const encrypt = input.mode === 'encrypt';
  const database = input.kind === 'database';
  const name = input.title.trim() === '' ? 'Untitled' : input.title;
  const body = encrypt
    ? `The ${input.kind}'s content and files will be encrypted on your devices, and Norvane's servers won't be able to read them. ` +
      (database ? 'Its title, icon and row titles stay readable.' : 'Its title and icon stay readable.') +
      " AI, agents and server search can't see the content. Copies in Norvane's backups are deleted within 30 days."
    : `Norvane's servers will be able to read the ${input.kind}'s content again, and AI, agents and server search can see it. ` +
      (database ? 'Its title, icon and row titles were never encrypted.' : 'Its title and icon were never encrypted.');
  let box: DialogBox | null = null;
  if (database && input.rows > 0) {
    box = { label: encrypt ? `Also encrypt its ${counted(input.rows, 'row', 'rows')}` : `Also decrypt its ${counted(input.rows, 'encrypted row', 'encrypted rows')}`, checked: true, disabled: true };
  } else if (!database && input.selfChanges && input.subPages > 0) {
    box = {
      label: encrypt ? `Also encrypt its ${counted(input.subPages, 'sub-page', 'sub-pages')}` : `Also decrypt its ${counted(input.subPages, 'encrypted sub-page', 'encrypted sub-pages')}`,
      checked: encrypt,
      disabled: false,
    };
  }
  return { title: `${encrypt ? 'Encrypt' : 'Decrypt'} "${name}"?`, body, box, submit: encrypt ? 'Encrypt' : 'Decrypt', destructive: !encrypt };
}

/** "{done} of {total} pages encrypted." and the error. */
export function cryptFailureText(mode: CryptMode, done: number, total: number, error: string): string {
  return `${done} of ${total} ${total === 1 ? 'page' : 'pages'} ${mode === 'encrypt' ? 'encrypted' : 'decrypted'}. ${error}`;
}

export const CRYPT_DONE = { encrypt: 'Encrypted', decrypt: 'Decrypted' } as const;
/** Runs over more pages than this show a progress bar. */
export const PROGRESS_AFTER = 20;

export const PLAIN_INSIDE = { text: "Some pages inside aren't encrypted.", encrypt: 'Encrypt', dismiss: 'Dismiss', storageKey: (pageId: string) => 'norvane.e2ee.plain-inside-hint.' + pageId };
