import { describe, expect, it } from 'vitest';
import { inheritEncryption, LOCKED_NEW_PAGE } from './inherit-encryption';

type Parent = Parameters<typeof inheritEncryption>[0];
const page = (encrypted: boolean): Parent => ({ kind: 'page', ...(encrypted ? { encrypted: true as const } : {}) });
const database = (encrypted: boolean): Parent => ({ kind: 'database', ...(encrypted ? { encrypted: true as const } : {}) });

describe('a new node\'s encryption', () => {
  it.each<[string, Parent, boolean, boolean, boolean, string | undefined]>([
    ['under a plain page', page(false), false, true, false, undefined],
    ['under an encrypted page', page(true), false, true, true, undefined],
    ['under an encrypted page, locked', page(true), false, false, false, LOCKED_NEW_PAGE],
    ['a row of an encrypted database', database(true), false, true, true, undefined],
    ['a row of a plain database, new pages encrypted', database(false), true, true, false, undefined],
    ['a top-level page, new pages encrypted', null, true, true, true, undefined],
    ['a top-level page, new pages encrypted, locked', null, true, false, false, LOCKED_NEW_PAGE],
    ['in a folder, new pages plain', { kind: 'folder' }, false, true, false, undefined],
  ])('%s', (_label, parent, encryptNewPages, pagesOpen, encrypted, notice) => {
    expect(inheritEncryption(parent, { encryptNewPages, pagesOpen })).toEqual(notice ? { encrypted, notice } : { encrypted });
  });
});
