// @vitest-environment happy-dom
// The Activity page against the real test server: entries with their links and sources, the filter, paging, and
// undo with its conflict question.
import { act } from 'react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import type { TestServer } from '../../../../tests/server/index.mjs';
import { createNode, trashNode } from '../../documents/tree-changes';
import { SESSION_KEY } from '../../session/use-session';
import { signedInTestServer } from './testing/signed-in-server';
import { reactRootPerTest } from '../../testing/react-root';
import { workspaceAccess, WorkspaceValueProvider, type WorkspaceValue } from '../../workspaces/workspace-provider';

vi.mock('../../platform/load', () => import('../../session/testing/platform-mock'));
vi.mock('@tanstack/react-router', () => ({ Link: ({ to, children }: { to: string; children: React.ReactNode }) => <a href={to}>{children}</a> }));

const { ActivityPage } = await import('./activity-page');

const root = reactRootPerTest();
const site = signedInTestServer();
let server: TestServer;
let me: { token: string; id: string };
const NOW = Date.parse('2026-03-01T12:00:00Z');

afterEach(() => vi.useRealTimers());
beforeEach(() => {
  ({ server, me } = site);
  server.state.workspaces.splice(0, Infinity, { id: 'w1', name: 'Team', ownerId: me.id, members: [{ userId: me.id, role: 'owner' }], createdAt: '', files: [] });
});

const entry = (id: string, minutes: number, extra: Partial<TestServer['state']['activity'][number]> = {}) => ({
  id,
  workspaceId: 'w1',
  summary: 'Changed ' + id,
  createdAt: new Date(NOW - minutes * 60_000).toISOString(),
  undoable: true,
  ...extra,
});

async function mount(role = 'owner') {
  const client = new QueryClient();
  client.setQueryData(SESSION_KEY, { session: {}, user: { id: me.id, email: 'ann@example.test', name: 'Ann', emailVerified: true } });
  const indexDoc = new Y.Doc();
  createNode(indexDoc, { id: 'p1', kind: 'page', title: 'Plans', parentId: null, userId: 'A' });
  createNode(indexDoc, { id: 'db1', kind: 'database', title: 'Tasks', parentId: null, userId: 'A' });
  createNode(indexDoc, { id: 'gone', kind: 'page', title: 'Gone', parentId: null, userId: 'A' });
  trashNode(indexDoc, 'gone');
  const info = { id: 'w1', name: 'Team', createdAt: 0, server: true as const, accountId: me.id, role };
  const value = { workspaceId: 'w1', info, indexDoc, userDoc: new Y.Doc(), access: workspaceAccess(info, false, me.id) } as unknown as WorkspaceValue;
  root.render(
    <QueryClientProvider client={client}>
      <WorkspaceValueProvider value={value}>
        <ActivityPage />
      </WorkspaceValueProvider>
    </QueryClientProvider>,
  );
}

const rows = () => [...document.querySelectorAll<HTMLElement>('[data-activity]')];
const row = (id: string) => document.querySelector<HTMLElement>(`[data-activity="${id}"]`)!;
const undoButton = (id: string) => row(id).querySelector<HTMLButtonElement>('button')!;
const text = () => document.body.textContent ?? '';
const filter = () => document.querySelector<HTMLSelectElement>('select[aria-label="Filter by token"]')!;
function choose(value: string) {
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value')!.set!.call(filter(), value);
    filter().dispatchEvent(new Event('change', { bubbles: true }));
  });
}

describe('agent activity', () => {
  it('links live targets, names the source and the member, and shows a removed target as text', async () => {
    vi.useFakeTimers({ now: NOW, toFake: ['Date'] });
    server.state.activity.push(
      entry('a', 5, { targetId: 'p1', source: 'chat', userId: me.id }),
      entry('b', 60, { targetId: 'db1', targetTitle: 'Task list', tokenId: 't9', tokenName: 'CLI' }),
      entry('c', 120, { targetId: 'gone', targetTitle: 'Old notes', tokenId: 't8' }),
    );
    await mount();
    await vi.waitFor(() => expect(rows().length).toBe(3));
    expect(row('a').querySelector('a')?.getAttribute('href')).toBe('/w/w1/p/p1');
    expect(row('a').querySelector('a')?.textContent).toBe('Plans');
    await vi.waitFor(() => expect(row('a').textContent).toContain('5 minutes ago · Norvane AI · Ann'));
    expect(row('a').querySelector('time')?.getAttribute('title')).toBe(new Intl.DateTimeFormat('en-US', { dateStyle: 'medium', timeStyle: 'short' }).format(NOW - 5 * 60_000));
    expect(row('b').querySelector('a')?.getAttribute('href')).toBe('/w/w1/d/db1/');
    expect(row('b').querySelector('a')?.textContent).toBe('Task list');
    expect(row('c').querySelector('a')).toBeNull();
    expect(row('c').textContent).toContain('2 hours ago · Deleted token · Old notes');
  });

  it('leaves the member out for people who cannot manage members', async () => {
    server.state.workspaces[0].members[0].role = 'member';
    server.state.activity.push(entry('a', 5, { source: 'chat', userId: me.id }));
    await mount('member');
    await vi.waitFor(() => expect(rows().length).toBe(1));
    expect(row('a').textContent).not.toContain('Ann');
  });

  it('filters by the assistant or by a token, known or met in the entries', async () => {
    server.state.apiTokens.push({ id: 't1', userId: me.id, workspaceId: 'w1', name: '', scopes: ['write'], token: 'nvt_x', createdAt: 0, lastUsedAt: null, expiresAt: null, writesLast24h: 0, dailyWriteLimit: null });
    server.state.activity.push(entry('a', 1, { source: 'chat' }), entry('b', 2, { tokenId: 't1' }), entry('c', 3, { tokenId: 't7', tokenName: 'Old bot' }), entry('d', 4, { tokenId: 't6' }));
    await mount();
    await vi.waitFor(() => expect(rows().length).toBe(4));
    await vi.waitFor(() => expect([...filter().options].map((o) => o.textContent)).toEqual(['All changes', 'Norvane AI', 'Untitled token', 'Old bot', 'Deleted token']));
    choose('token:t7');
    await vi.waitFor(() => expect(rows().map((r) => r.dataset.activity)).toEqual(['c']));
    choose('chat');
    await vi.waitFor(() => expect(rows().map((r) => r.dataset.activity)).toEqual(['a']));
    // A token met only in earlier entries stays choosable.
    expect([...filter().options].map((o) => o.textContent)).toContain('Old bot');
    const asked = server.requests.filter((r) => r.method === 'GET' && r.path === '/api/v1/workspaces/w1/activity').map((r) => r.query);
    expect(asked.slice(-2)).toEqual([{ limit: '25', tokenId: 't7' }, { limit: '25', source: 'chat' }]);
  });

  it('says when nothing came from the chosen source, and when nothing happened at all', async () => {
    await mount();
    await vi.waitFor(() => expect(text()).toContain('No changes yet'));
    expect(text()).toContain('Changes made by AI agents and Norvane AI will show up here.');
    choose('chat');
    await vi.waitFor(() => expect(text()).toContain('Nothing from this source yet.'));
  });

  it('loads 25 at a time', async () => {
    for (let i = 0; i < 30; i++) server.state.activity.push(entry('e' + String(i).padStart(2, '0'), i));
    await mount();
    await vi.waitFor(() => expect(rows().length).toBe(25));
    const more = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Load more')!;
    await act(async () => more.click());
    await vi.waitFor(() => expect(rows().length).toBe(30));
    expect([...document.querySelectorAll('button')].some((b) => b.textContent === 'Load more')).toBe(false);
  });

  it('tells a failed load', async () => {
    server.faults.add({ method: 'GET', path: '/api/v1/workspaces/w1/activity', status: 500 });
    await mount();
    await vi.waitFor(() => expect(text()).toContain('Activity could not be loaded'));
    expect(text()).toContain('Check your connection and try again.');
  });

  it('undoes an entry, and marks what cannot be undone', async () => {
    server.state.activity.push(entry('a', 1), entry('fixed', 2, { undoable: false }), entry('done', 3, { undoneAt: new Date(NOW).toISOString() }));
    await mount();
    await vi.waitFor(() => expect(rows().length).toBe(3));
    expect(undoButton('a').getAttribute('aria-label')).toBe('Undo: Changed a');
    expect([undoButton('fixed').disabled, undoButton('fixed').parentElement!.title]).toEqual([true, "Can't be undone"]);
    expect([undoButton('done').disabled, undoButton('done').textContent, undoButton('done').parentElement!.title]).toEqual([true, 'Undone', 'Undone']);
    await act(async () => undoButton('a').click());
    await vi.waitFor(() => expect(undoButton('a').textContent).toBe('Undone'));
    expect(server.state.activity[0].undoneAt).toBeTruthy();
  });

  it('asks before undoing a change that was edited since, and forces it on "Undo anyway"', async () => {
    server.state.activity.push(entry('edited', 1, { conflict: true }));
    await mount();
    await vi.waitFor(() => expect(rows().length).toBe(1));
    await act(async () => undoButton('edited').click());
    await vi.waitFor(() => expect(text()).toContain('Undo anyway?'));
    expect(text()).toContain('This changed since. Undoing it now may overwrite the newer change.');
    expect(server.state.activity[0].undoneAt).toBeUndefined();
    await act(async () => [...document.querySelectorAll<HTMLButtonElement>('[role="dialog"] button')].find((b) => b.textContent === 'Undo anyway')!.click());
    await vi.waitFor(() => expect(server.state.activity[0].undoneAt).toBeTruthy());
    const bodies = server.requests.filter((r) => r.method === 'POST' && r.path === '/api/v1/workspaces/w1/activity/edited/undo').map((r) => JSON.parse(r.body));
    expect(bodies).toEqual([{}, { force: true }]);
  });

  it('returns the entry to normal when the question is dismissed', async () => {
    server.state.activity.push(entry('edited', 1, { conflict: true }));
    await mount();
    await vi.waitFor(() => expect(rows().length).toBe(1));
    await act(async () => undoButton('edited').click());
    await vi.waitFor(() => expect(text()).toContain('Undo anyway?'));
    await act(async () => [...document.querySelectorAll<HTMLButtonElement>('[role="dialog"] button')].find((b) => b.textContent === 'Cancel')!.click());
    await vi.waitFor(() => expect(document.querySelector('[role="dialog"]')).toBeNull());
    expect([undoButton('edited').disabled, undoButton('edited').textContent]).toEqual([false, 'Undo']);
  });

  it('shows any other failure under the entry', async () => {
    server.state.activity.push(entry('a', 1));
    server.faults.add({ method: 'POST', path: '/api/v1/workspaces/w1/activity/a/undo', status: 500, code: 'BROKEN', message: 'The change could not be reverted' });
    await mount();
    await vi.waitFor(() => expect(rows().length).toBe(1));
    await act(async () => undoButton('a').click());
    await vi.waitFor(() => expect(row('a').querySelector('[role="alert"]')?.textContent).toBe('The change could not be reverted'));
    expect(undoButton('a').disabled).toBe(false);
  });
});

describe('undoing several changes at once', () => {
  it('reports the failure and what was not run, and forces the rest on request', async () => {
    const { undoEntries } = await import('./agent-activity');
    server.state.activity.push(entry('a', 1), entry('edited', 2, { conflict: true }), entry('c', 3));
    expect(await undoEntries('w1', ['a', 'edited', 'c'], false)).toEqual({ failed: [{ id: 'edited', code: 'UNDO_CONFLICT', message: 'This changed since' }], notRun: ['c'] });
    expect(await undoEntries('w1', ['edited', 'c'], true)).toEqual({ failed: [], notRun: [] });
    expect(server.state.activity.every((e) => e.undoneAt)).toBe(true);
  });
});
