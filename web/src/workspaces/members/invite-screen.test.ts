import { describe, expect, it } from 'vitest';
import { WorkspaceRequestError } from '../../session/errors';
import { inviteSignUpErrorText, inviteState, invitedLine, joinErrorText, wrongAccountText } from './invite-screen';
import type { InviteLookup } from './member-calls';

const invite = (over: Partial<InviteLookup> = {}): InviteLookup => ({
  inviterName: 'Ada',
  workspaceName: 'Team',
  role: 'member',
  email: 'ann@x.org',
  hasAccount: true,
  ...over,
});
const found = (over?: Partial<InviteLookup>) => ({ status: 'success' as const, data: invite(over) });
const signedIn = (email: string | null) => ({ pending: false, email });

describe('inviteState', () => {
  it.each([
    ['a 404 lookup', { status: 'error' as const, error: new WorkspaceRequestError('gone', 404) }, signedIn(null), 'invalid'],
    ['a 500 lookup', { status: 'error' as const, error: new WorkspaceRequestError('boom', 500) }, signedIn(null), 'unreachable'],
    ['a lookup that never reached the server', { status: 'error' as const, error: new TypeError('offline') }, signedIn(null), 'unreachable'],
    ['a pending lookup', { status: 'pending' as const }, signedIn(null), 'loading'],
    ['a pending session', found(), { pending: true, email: null }, 'loading'],
    ['no session, an account', found(), signedIn(null), 'sign-in'],
    ['no session, no account', found({ hasAccount: false }), signedIn(null), 'sign-up'],
    ['the invited address in another case and spaces', found({ email: ' Ann@X.org ' }), signedIn('ann@x.org'), 'join'],
    ['another address', found(), signedIn('bob@x.org'), 'wrong-account'],
  ])('%s', (_name, lookup, session, state) => expect(inviteState(lookup, session)).toBe(state));
});

describe('invite texts', () => {
  it.each([
    ['member', 'Ada invited you to join Team as a member.'],
    ['admin', 'Ada invited you to join Team as an admin.'],
    ['viewer', 'Ada invited you to join Team as a viewer.'],
  ] as const)('the line for a %s', (role, line) => expect(invitedLine(invite({ role }))).toBe(line));

  it('masks the invited address for the wrong account', () => {
    expect(wrongAccountText('ann@x.org', 'bob@y.org')).toBe('This invite is for a***@x.org. You are signed in as bob@y.org.');
  });

  it.each([
    [new WorkspaceRequestError('x', 403, 'EMAIL_MISMATCH'), 'This invite is for a different email address.'],
    [new WorkspaceRequestError('x', 404), 'This invite link is no longer valid.'],
    [new WorkspaceRequestError('x', 500), "Couldn't join. Try again."],
  ])('join failure %#', (failure, text) => expect(joinErrorText(failure)).toBe(text));

  it.each([
    [new WorkspaceRequestError('x', 403, 'MEMBER_LIMIT'), 'This server has reached its member limit. Ask the server admin.'],
    [new WorkspaceRequestError('x', 404), 'This invite link is no longer valid.'],
    [new WorkspaceRequestError('x', 0), "Can't reach the server. Check your connection and try again."],
    [new Error('x'), "Couldn't create the account. Try again."],
  ])('sign-up failure %#', (failure, text) => expect(inviteSignUpErrorText(failure)).toBe(text));
});
