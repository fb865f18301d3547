import { describe, expect, it } from 'vitest';
import { inviteInputError } from './invite-dialog';

describe('inviteInputError: what is refused before anything is sent', () => {
  const addresses = (n: number) => Array.from({ length: n }, (_, i) => `p${i}@x.org`).join(', ');
  it.each([
    ['an invalid piece', 'a@x.org, Bad@nodot, worse', "These don't look like email addresses: Bad@nodot, worse"],
    ['nothing typed', ' ,; ', 'Enter at least one email address.'],
    ['21 addresses', addresses(21), 'Invite at most 20 people at a time.'],
    ['20 addresses, one repeated in another case', addresses(20) + ', P0@X.org', null],
  ])('%s', (_name, text, refusal) => expect(inviteInputError(text)).toBe(refusal));
});
