import { describe, expect, it } from 'vitest';
import { cryptDialogTexts, cryptEntry, cryptFailureText, type EntryInput } from './crypt-texts';

const ready: EntryInput = { available: true, kind: 'page', encrypted: false, unsealing: false, insideDatabase: false, readOnly: false, account: 'unlocked', online: true };

describe('the node menu\'s encryption entry', () => {
  it.each<[string, Partial<EntryInput>, string | null, string | undefined, boolean | undefined]>([
    ['a plain page', {}, 'Encrypt page…', undefined, undefined],
    ['an encrypted database', { kind: 'database', encrypted: true }, 'Decrypt database…', undefined, undefined],
    ['a decryption to finish', { encrypted: true, unsealing: true }, 'Finish decrypting…', undefined, undefined],
    ['a plain row', { insideDatabase: true }, 'Encrypt page…', 'Rows are encrypted with their database.', undefined],
    ['an encrypted row', { insideDatabase: true, encrypted: true }, 'Decrypt page…', 'Rows are decrypted with their database.', undefined],
    ['a viewer', { readOnly: true, account: 'not-set-up' }, 'Encrypt page…', 'Only members can change encryption.', undefined],
    ['no setup yet', { account: 'not-set-up', online: false }, 'Encrypt page…', 'Set up encryption in Settings first.', true],
    ['offline while unlocked', { online: false }, 'Encrypt page…', 'Go online to change encryption.', undefined],
    ['locked', { account: 'locked', online: false }, 'Encrypt page…', 'Unlock encrypted pages first.', true],
    ['loading', { account: 'loading' }, 'Encrypt page…', 'Unlock encrypted pages first.', true],
    ['a folder', { kind: 'folder' }, null, undefined, undefined],
    ['a workspace without encryption', { available: false }, null, undefined, undefined],
  ])('%s', (_label, input, label, reason, toSettings) => {
    const entry = cryptEntry({ ...ready, ...input });
    expect(entry?.label ?? null).toBe(label);
    expect(entry?.disabledReason).toBe(reason);
    expect(entry?.toSettings).toBe(toSettings);
  });
});

describe('the encrypt and decrypt dialog', () => {
  it.each([
    ['encrypting a page with sub-pages', { mode: 'encrypt', kind: 'page', title: 'Plans', selfChanges: true, rows: 0, subPages: 3 }, 'Encrypt "Plans"?', { label: 'Also encrypt its 3 sub-pages', checked: true, disabled: false }],
    ['encrypting a page with one sub-page', { mode: 'encrypt', kind: 'page', title: '', selfChanges: true, rows: 0, subPages: 1 }, 'Encrypt "Untitled"?', { label: 'Also encrypt its 1 sub-page', checked: true, disabled: false }],
    ['decrypting a page with sub-pages', { mode: 'decrypt', kind: 'page', title: 'P', selfChanges: true, rows: 0, subPages: 2 }, 'Decrypt "P"?', { label: 'Also decrypt its 2 encrypted sub-pages', checked: false, disabled: false }],
    ['a page already in the state, its sub-pages always go', { mode: 'encrypt', kind: 'page', title: 'P', selfChanges: false, rows: 0, subPages: 2 }, 'Encrypt "P"?', null],
    ['a database with rows', { mode: 'encrypt', kind: 'database', title: 'DB', selfChanges: true, rows: 1, subPages: 0 }, 'Encrypt "DB"?', { label: 'Also encrypt its 1 row', checked: true, disabled: true }],
    ['decrypting a database with rows', { mode: 'decrypt', kind: 'database', title: 'DB', selfChanges: true, rows: 5, subPages: 0 }, 'Decrypt "DB"?', { label: 'Also decrypt its 5 encrypted rows', checked: true, disabled: true }],
  ] as const)('%s', (_label, input, title, box) => {
    const texts = cryptDialogTexts(input);
    expect(texts.title).toBe(title);
    expect(texts.box).toEqual(box);
    expect(texts.destructive).toBe(input.mode === 'decrypt');
  });

  it('explains what stays readable, for pages and databases', () => {
    const page = cryptDialogTexts({ mode: 'encrypt', kind: 'page', title: 'x', selfChanges: true, rows: 0, subPages: 0 });
    expect(page.body).toBe("The page's content and files will be encrypted on your devices, and Norvane's servers won't be able to read them. Its title and icon stay readable. AI, agents and server search can't see the content. Copies in Norvane's backups are deleted within 30 days.");
    expect(cryptDialogTexts({ mode: 'decrypt', kind: 'database', title: 'x', selfChanges: true, rows: 0, subPages: 0 }).body).toBe(
      "Norvane's servers will be able to read the database's content again, and AI, agents and server search can see it. Its title, icon and row titles were never encrypted.",
    );
  });

  it.each([
    ['encrypt', 3, 7, '3 of 7 pages encrypted. It broke.'],
    ['decrypt', 0, 1, '0 of 1 page decrypted. It broke.'],
  ] as const)('tells how far a failed %s got', (mode, done, total, text) => {
    expect(cryptFailureText(mode, done, total, 'It broke.')).toBe(text);
  });
});
