import { describe, expect, it } from 'vitest';
import { expiryLabel, initialOf, inviteErrorText, maskEmail, parseEmails } from './members-logic';

describe('parseEmails', () => {
  it.each([
    ['repeats in another case and a piece without a dot', 'A@x.com, a@x.com; bad@nodot', ['a@x.com'], ['bad@nodot']],
    ['lines, tabs and runs of separators', ' ann@x.org\n\tbob@y.co ,, ;carl@z.io ', ['ann@x.org', 'bob@y.co', 'carl@z.io'], []],
    ['invalid pieces keep the case typed', 'Ann@, @x.org, Two@@x.org, a@b.', [], ['Ann@', '@x.org', 'Two@@x.org', 'a@b.']],
    ['an invalid piece repeated in another case is listed once', 'Bad, bad', [], ['Bad']],
    ['nothing', ' , ; ', [], []],
  ])('%s', (_name, text, emails, invalid) => {
    expect(parseEmails(text)).toEqual({ emails, invalid });
  });
});

describe('maskEmail', () => {
  it.each([
    ['ann@x.org', 'a***@x.org'],
    ['a.b@c@x.org', 'a***@x.org'],
    ['ann', '***'],
    ['@x.org', '***'],
  ])('%s → %s', (address, masked) => expect(maskEmail(address)).toBe(masked));
});

describe('expiryLabel', () => {
  const now = Date.parse('2026-12-08T12:00:00Z');
  const after = (hours: number) => new Date(now + hours * 3_600_000).toISOString();
  it.each([
    ['30 hours ahead', after(30), 'Expires in 2 days'],
    ['20 hours ahead', after(20), 'Expires today'],
    ['exactly one day ahead', after(24), 'Expires today'],
    ['seven days ahead', after(168), 'Expires in 7 days'],
    ['now', after(0), 'Expired'],
    ['in the past', after(-1), 'Expired'],
    ['unreadable', 'soon', 'Expired'],
  ])('%s', (_name, at, label) => expect(expiryLabel(at, now)).toBe(label));
});

describe('initialOf', () => {
  it.each([
    [' ann ', 'x@y.z', 'A'],
    ['', ' bob@y.z', 'B'],
    [null, undefined, '?'],
    ['  ', '  ', '?'],
    ['émile', '', 'É'],
  ])('%j %j → %s', (name, address, initial) => expect(initialOf(name, address)).toBe(initial));
});

describe('inviteErrorText', () => {
  it.each([
    ['ALREADY_MEMBER', 'Already a member'],
    ['INVITE_LIMIT', 'This workspace has too many pending invites (100). Revoke some first'],
    ['MEMBER_LIMIT', 'This server is at its member limit. Only people who already have an account here can be invited'],
    ['RATE_LIMITED', 'Too many invite emails this hour. Try again later'],
    ['toString', "Couldn't invite this address"],
    [undefined, "Couldn't invite this address"],
  ])('%s', (code, text) => expect(inviteErrorText(code)).toBe(text));
});
