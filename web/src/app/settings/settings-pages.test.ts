import { describe, expect, it } from 'vitest';
import { defaultPage, oldAddressTarget, visibleGroups, visiblePages, type SettingsVisibility } from './settings-pages';

const none: SettingsVisibility = { hasUsers: false, signedIn: false, onServer: false, syncEnabled: false, native: false, mobileApp: false, e2ee: false };
const signedInOnServer: SettingsVisibility = { ...none, hasUsers: true, signedIn: true, onServer: true, syncEnabled: true };

describe('which settings pages apply', () => {
  it.each([
    ['a browser without a server', none, ['general', 'data', 'ai', 'appearance', 'shortcuts', 'storage', 'about']],
    ['the desktop host without a server', { ...none, native: true }, ['general', 'sync', 'data', 'ai', 'appearance', 'shortcuts', 'storage', 'about']],
    ['a server with accounts, signed out', { ...none, hasUsers: true }, ['account', 'general', 'sync', 'data', 'ai', 'appearance', 'shortcuts', 'storage', 'about']],
    ['signed in, a local workspace', { ...none, hasUsers: true, signedIn: true }, ['account', 'general', 'sync', 'data', 'ai', 'api', 'appearance', 'shortcuts', 'storage', 'about']],
    [
      'signed in on a syncing server workspace with encryption',
      { ...signedInOnServer, e2ee: true },
      ['account', 'encryption', 'general', 'members', 'sync', 'data', 'ai', 'api', 'activity', 'appearance', 'shortcuts', 'storage', 'about'],
    ],
    ['a server workspace whose sync is off', { ...signedInOnServer, syncEnabled: false }, ['account', 'general', 'sync', 'data', 'ai', 'api', 'activity', 'appearance', 'shortcuts', 'storage', 'about']],
    ['a server workspace in the desktop host, no accounts', { ...none, native: true, onServer: true }, ['general', 'data', 'ai', 'appearance', 'shortcuts', 'storage', 'about']],
    ['a phone app', { ...none, native: true, mobileApp: true }, ['general', 'sync', 'data', 'ai', 'appearance', 'storage', 'about']],
  ] as const)('%s', (_name, visibility, ids) => {
    expect(visiblePages(visibility).map((page) => page.id)).toEqual(ids);
  });

  it('leaves out a group with no page that applies, and keeps the group order', () => {
    expect(visibleGroups(none).map((group) => group.label)).toEqual(['Workspace', 'AI & agents', 'App']);
    expect(visibleGroups(signedInOnServer).map((group) => group.label)).toEqual(['Account', 'Workspace', 'AI & agents', 'App']);
  });

  it('opens the first page that applies', () => {
    expect(defaultPage(none)).toBe('general');
    expect(defaultPage(signedInOnServer)).toBe('account');
  });
});

describe('old settings addresses', () => {
  it.each([
    ['files', none, { page: 'storage' }],
    ['#files', none, { page: 'storage' }],
    ['ai-device', none, { page: 'ai', hash: 'ai-device' }],
    ['api-tokens', signedInOnServer, { page: 'api' }],
    ['members', signedInOnServer, { page: 'members' }],
    ['sync', { ...none, native: true }, { page: 'sync' }],
  ] as const)('carries %s over', (hash, visibility, target) => {
    expect(oldAddressTarget(hash, visibility)).toEqual(target);
  });

  it.each([
    ['members while signed out', 'members', { ...none, hasUsers: true }],
    ['api-tokens without a session', 'api-tokens', none],
    ['an unknown section', 'appearance', none],
    ['a name of the object prototype', 'constructor', none],
    ['nothing', '', none],
  ] as const)('carries nothing over for %s', (_name, hash, visibility) => {
    expect(oldAddressTarget(hash, visibility)).toBeNull();
  });
});
