import { describe, expect, it } from 'vitest';
import { WorkspaceRequestError } from '../session/errors';
import { memberErrorText } from './member-errors';

const failed = (status: number, code?: string, message = 'Own words') => new WorkspaceRequestError(message, status, code);

describe('the member error text', () => {
  it.each([
    ['not a request error', new Error('boom'), 'Something went wrong. Try again.'],
    ['never sent', failed(0, 'FORBIDDEN'), "Can't reach the server. Check your connection and try again."],
    ['the owner role', failed(400, 'CANNOT_CHANGE_OWNER'), "The owner's role can't be changed. Transfer ownership instead."],
    ['the owner leaving', failed(400, 'OWNER_REQUIRED'), 'Transfer ownership first. The owner cannot leave.'],
    ['an ownership race', failed(409, 'OWNER_CHANGED'), 'Ownership changed while you were doing this. The list was reloaded.'],
    ['a wrong name', failed(400, 'NAME_MISMATCH'), "That isn't the workspace's name."],
    ['a code before its status', failed(429, 'RATE_LIMITED'), 'Too many invite emails this hour. Try again later.'],
    ['forbidden on a 500', failed(500, 'FORBIDDEN'), "You can't do that in this workspace."],
    ['too many tries', failed(429), 'Too many tries. Wait a minute.'],
    ['a server fault', failed(503, 'OTHER'), 'The server had a problem. Try again in a moment.'],
    ['gone', failed(404, 'NOT_FOUND'), 'That person or workspace is no longer there.'],
    ['anything else', failed(400, 'ODD'), 'Own words'],
  ])('for %s', (_name, error, text) => {
    expect(memberErrorText(error)).toBe(text);
  });
});
