import { describe, expect, it } from 'vitest';
import { createMemoryHistory } from '@tanstack/react-router';
import { createAppRouter } from './route-tree';

/** The search values the deepest route matched for an address keeps after its rules. */
function searchAt(address: string): Record<string, unknown> {
  const router = createAppRouter(createMemoryHistory({ initialEntries: [address] }));
  const matches = router.matchRoutes(router.state.location);
  return matches[matches.length - 1].search as Record<string, unknown>;
}

describe('route search values read from the address', () => {
  it.each([
    ['a search for a year', '/w/ws1/search?q=2024', { q: '2024' }],
    ['a folder id of digits', '/w/ws1/?folder=12345', { folder: '12345' }],
    ['a verification error code', '/verify-email?error=404', { error: '404' }],
    ['a search for a word that reads as true', '/w/ws1/search?q=true', { q: 'true' }],
    ['a search for a quoted text', '/w/ws1/search?q=%22a%22', { q: '"a"' }],
    ['the settings delete flag', '/w/ws1/settings?delete=1', { delete: '1' }],
    ['a view id of digits and a row', '/w/ws1/d/db1/?v=7&row=8', { v: '7', row: '8' }],
  ])('keeps %s as text', (_name, address, expected) => {
    expect(searchAt(address)).toEqual(expected);
  });

  it('writes texts that look like numbers back as they are', () => {
    const router = createAppRouter(createMemoryHistory({ initialEntries: ['/'] }));
    const built = router.buildLocation({ to: '/w/$workspaceId/search', params: { workspaceId: 'ws1' }, search: { q: '2024' } });
    expect(built.href).toBe('/w/ws1/search?q=2024');
    expect(searchAt(built.href)).toEqual({ q: '2024' });
  });
});
