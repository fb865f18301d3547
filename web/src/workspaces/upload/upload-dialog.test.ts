import { describe, expect, it } from 'vitest';
import { WorkspaceRequestError } from '../../session/errors';
import { uploadErrorText } from './upload-dialog';

describe('uploadErrorText', () => {
  it.each([
    ['never sent', new WorkspaceRequestError('x', 0), "Couldn't reach your server. Check your connection and try again."],
    ['401', new WorkspaceRequestError('x', 401), 'Sign in again, then try once more.'],
    ['403', new WorkspaceRequestError('x', 403, 'FORBIDDEN'), 'Sign in again, then try once more.'],
    ["the server's message", new WorkspaceRequestError('Workspace limit reached', 400, 'LIMIT'), 'Workspace limit reached'],
    ['any other error', new Error('The backup is too large to build in one go.'), 'The backup is too large to build in one go.'],
  ])('%s', (_name, failure, text) => expect(uploadErrorText(failure)).toBe(text));
});
