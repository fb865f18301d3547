import { describe, expect, it } from 'vitest';
import { syncCase, type SyncCaseInputs } from './sync-section';

const base: SyncCaseInputs = { hasUsers: true, infoFailed: false, native: false, serverAddress: null, server: false, signedIn: false, reason: null };

describe('syncCase, the first that applies', () => {
  it.each([
    ['no accounts, in a browser', { hasUsers: false }, 'none'],
    ['no accounts, a server workspace in the host', { hasUsers: false, native: true, server: true }, 'none'],
    ['the host with a server that does not answer', { hasUsers: false, native: true, serverAddress: 'https://s.example', infoFailed: true }, 'unreachable'],
    ['the host with a server without accounts', { hasUsers: false, native: true, serverAddress: 'https://s.example' }, 'none'],
    ['the host without a server', { hasUsers: false, native: true }, 'set-up'],
    ['a local workspace, signed in', { signedIn: true }, 'upload'],
    ['a local workspace, signed out', {}, 'sign-in-to-upload'],
    ['a server workspace this account lost', { server: true, signedIn: true, reason: 'removed' }, 'removed'],
    ['a copy kept after signing out', { server: true, reason: 'signed-out' }, 'signed-out'],
    ["another account's copy", { server: true, signedIn: true, reason: 'other-account' }, 'signed-out'],
    ['a syncing workspace, viewer too', { server: true, signedIn: true, reason: 'viewer' }, 'status'],
  ] as const)('%s', (_name, over, expected) => expect(syncCase({ ...base, ...over })).toBe(expected));
});
