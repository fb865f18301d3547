import { createMemoryHistory } from '@tanstack/react-router';
import { describe, expect, it } from 'vitest';
import { backTarget, followHistory, previousPath } from './back-target';

const base = '/w/ws1';

describe('the Back target', () => {
  it.each([
    ['a settings page after the overview steps back', '/w/ws1/settings/members', '/w/ws1/settings', true, { kind: 'back' }],
    ['also when the overview had a trailing slash', '/w/ws1/settings/members', '/w/ws1/settings/', true, { kind: 'back' }],
    ['a settings page after another page replaces', '/w/ws1/settings/members', '/w/ws1/p/a', true, { kind: 'replace', to: '/w/ws1/settings' }],
    ['a settings page opened first replaces', '/w/ws1/settings/sync', null, false, { kind: 'replace', to: '/w/ws1/settings' }],
    ['a settings page after another settings page replaces', '/w/ws1/settings/sync', '/w/ws1/settings/members', true, { kind: 'replace', to: '/w/ws1/settings' }],
    ['a page steps back', '/w/ws1/p/a', '/w/ws1/pages', true, { kind: 'back' }],
    ['a page with no history goes to Pages', '/w/ws1/p/a', null, false, { kind: 'replace', to: '/w/ws1/pages' }],
  ])('%s', (_name, path, previous, canGoBack, expected) => {
    expect(backTarget(path, base, previous, canGoBack)).toEqual(expected);
  });
});

describe('the history trail', () => {
  it('names the entry before the current one through pushes, replaces and steps back', async () => {
    const history = createMemoryHistory({ initialEntries: ['/w/ws1/pages'] });
    followHistory(history);
    expect(previousPath(history)).toBeNull();
    history.push('/w/ws1/settings');
    history.push('/w/ws1/settings/members');
    expect(previousPath(history)).toBe('/w/ws1/settings');
    history.replace('/w/ws1/settings/sync');
    expect(previousPath(history)).toBe('/w/ws1/settings');
    history.back();
    await Promise.resolve();
    expect(previousPath(history)).toBe('/w/ws1/pages');
    history.push('/w/ws1/p/a');
    expect(previousPath(history)).toBe('/w/ws1/settings');
  });
});
