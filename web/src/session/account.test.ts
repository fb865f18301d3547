// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { deleteAccount, readAccountMethods } from './account';
import { AccountDeletionError } from './errors';
import { fakeFetch, json } from './testing/fakes';

vi.mock('../platform/load', () => import('./testing/platform-mock'));

afterEach(() => vi.unstubAllGlobals());

describe('account methods', () => {
  it.each([
    ['an empty answer', {}, { password: true, google: null }],
    ['password false', { password: false }, { password: false, google: null }],
    ['password as text', { password: 'no' }, { password: true, google: null }],
    ['google with an email', { google: { email: 'g@x.test' } }, { password: true, google: { email: 'g@x.test' } }],
    ['google without an email', { google: {} }, { password: true, google: { email: null } }],
    ['google as true', { google: true }, { password: true, google: { email: null } }],
    ['not an object', 'x', { password: true, google: null }],
  ])('read %s', (_name, answer, expected) => {
    expect(readAccountMethods(answer)).toEqual(expected);
  });
});

describe('account deletion', () => {
  async function refused(answer: () => Response | Promise<Response>): Promise<AccountDeletionError> {
    const { requests } = fakeFetch(answer);
    const error = await deleteAccount({ password: 'pw' }).catch((e: unknown) => e);
    expect(requests[0]).toMatchObject({ method: 'DELETE', url: '/api/v1/account', body: '{"password":"pw"}' });
    expect(error).toBeInstanceOf(AccountDeletionError);
    return error as AccountDeletionError;
  }

  it.each([
    [
      'workspaces to transfer, skipping entries without text id and name',
      () => json(409, { error: { code: 'TRANSFER_FIRST', message: 'Transfer first', workspaces: [{ id: 'w1', name: 'One', role: 'owner' }, { id: 2, name: 'Two' }, { id: 'w3' }, null, { id: 'w4', name: 'Four' }] } }),
      { status: 409, code: 'TRANSFER_FIRST', message: 'Transfer first', workspaces: [{ id: 'w1', name: 'One' }, { id: 'w4', name: 'Four' }] },
    ],
    ['workspaces that are not a list', () => json(409, { error: { code: 'TRANSFER_FIRST', workspaces: 'w1' } }), { status: 409, workspaces: [] }],
    ['a wrong password', () => json(403, { error: { code: 'INVALID_PASSWORD', message: 'No' } }), { status: 403, code: 'INVALID_PASSWORD', workspaces: [] }],
    ['the network', () => Promise.reject(new TypeError('Failed to fetch')), { status: 0, message: 'Failed to fetch', workspaces: [] }],
  ])('carries %s', async (_name, answer, expected) => {
    expect(await refused(answer)).toMatchObject(expected);
  });
});
