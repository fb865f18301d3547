import { describe, expect, it } from 'vitest';
import { resolveSocketUrl } from './sync-socket';

describe('resolveSocketUrl', () => {
  it.each([
    ['wss://sync.example/api/sync', { protocol: 'https:', host: 'app.example' }, 'wss://sync.example/api/sync'],
    ['ws://127.0.0.1:9/api/sync', null, 'ws://127.0.0.1:9/api/sync'],
    ['/api/sync', { protocol: 'https:', host: 'notes.example:8443' }, 'wss://notes.example:8443/api/sync'],
    ['/api/sync', { protocol: 'http:', host: 'localhost:5175' }, 'ws://localhost:5175/api/sync'],
  ])('%s on %o is %s', (url, page, expected) => {
    expect(resolveSocketUrl(url, page)).toBe(expected);
  });

  it('cannot complete a path without a page location', () => {
    expect(() => resolveSocketUrl('/api/sync', null)).toThrow('Cannot resolve /api/sync without a page location');
  });
});
