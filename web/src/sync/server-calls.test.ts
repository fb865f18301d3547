// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import { WorkspaceRequestError } from '../session/errors';
import { fakeFetch, json, rejection, resetEachTest } from '../session/testing/fakes';
import { fetchSyncTicket, listServerDocs } from './server-calls';

vi.mock('../platform/load', () => import('../session/testing/platform-mock'));
resetEachTest();

describe('the sync server calls', () => {
  it('asks for a ticket with the content version and gives its text', async () => {
    const { requests } = fakeFetch(() => json(200, { ticket: 't-1', expiresAt: '2026-01-01T00:00:00.000Z' }));
    expect(await fetchSyncTicket()).toBe('t-1');
    expect(requests[0]).toMatchObject({ url: '/api/v1/sync/ticket', method: 'POST', body: '{"contentVersion":6}' });
  });

  it.each([401, 403, 426, 500])('passes a ticket answer %i on with its status', async (status) => {
    fakeFetch(() => json(status, { error: { code: 'X', message: 'no' } }));
    expect((await rejection(fetchSyncTicket(), WorkspaceRequestError)).status).toBe(status);
  });

  it('refuses an answer without a ticket', async () => {
    fakeFetch(() => json(200, { ticket: '' }));
    await expect(fetchSyncTicket()).rejects.toThrow('The server gave no sync ticket');
  });

  it('lists changed documents with since and cursor, dropping malformed entries', async () => {
    const { requests } = fakeFetch(() => json(200, { docs: [{ name: 'ws:w 1:index', updatedAt: 'x' }, { name: 7 }, null], nextCursor: 'c2' }));
    const page = await listServerDocs('w 1', '2026-01-01T00:00:00.000Z', 'c1');
    expect(page).toEqual({ docs: [{ name: 'ws:w 1:index', updatedAt: 'x' }], nextCursor: 'c2' });
    expect(requests[0].url).toBe('/api/v1/workspaces/w%201/docs?since=2026-01-01T00%3A00%3A00.000Z&cursor=c1');
    fakeFetch(() => json(200, { docs: [] }));
    expect(await listServerDocs('w')).toEqual({ docs: [] });
  });
});
