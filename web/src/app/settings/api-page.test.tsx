// @vitest-environment happy-dom
// The API & agents page against the real test server: the token list, creating a token shown once, and revoking.
import { act } from 'react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import type { TestServer } from '../../../../tests/server/index.mjs';
import { SESSION_KEY } from '../../session/use-session';
import { signedInTestServer } from './testing/signed-in-server';
import { reactRootPerTest } from '../../testing/react-root';
import { WorkspaceValueProvider, type WorkspaceValue } from '../../workspaces/workspace-provider';

vi.mock('../../platform/load', () => import('../../session/testing/platform-mock'));
const toast = vi.hoisted(() => Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn() }));
vi.mock('sonner', () => ({ toast }));

const { ApiPage } = await import('./api-page');

const root = reactRootPerTest();
const site = signedInTestServer();
let server: TestServer;
let me: { token: string; id: string };

beforeEach(() => {
  ({ server, me } = site);
  server.state.workspaces.splice(
    0,
    Infinity,
    { id: 'w1', name: 'Team', ownerId: 'someone', members: [{ userId: me.id, role: 'viewer' }], createdAt: '2026-01-01T00:00:00Z', files: [] },
    { id: 'w2', name: 'Mine', ownerId: me.id, members: [{ userId: me.id, role: 'owner' }], createdAt: '2026-01-02T00:00:00Z', files: [] },
  );
  toast.success.mockClear();
  toast.error.mockClear();
});

async function mount() {
  const client = new QueryClient();
  client.setQueryData(SESSION_KEY, { session: {}, user: { id: me.id, email: 'ann@example.test', name: 'Ann', emailVerified: true } });
  const value = { workspaceId: 'w1', info: { id: 'w1', name: 'Team', createdAt: 0, server: true }, indexDoc: new Y.Doc(), userDoc: new Y.Doc() } as unknown as WorkspaceValue;
  root.render(
    <QueryClientProvider client={client}>
      <WorkspaceValueProvider value={value}>
        <ApiPage />
      </WorkspaceValueProvider>
    </QueryClientProvider>,
  );
}

const text = () => document.body.textContent ?? '';
const buttons = () => [...document.querySelectorAll<HTMLButtonElement>('button')];
const button = (name: string) => buttons().find((b) => (b.getAttribute('aria-label') ?? b.textContent) === name);
const dialog = () => document.querySelector<HTMLElement>('[data-dialog="create-token"]');
async function click(name: string) {
  await vi.waitFor(() => expect(button(name)).toBeTruthy());
  await act(async () => button(name)!.click());
}
function fill(element: HTMLInputElement | HTMLSelectElement, value: string) {
  const proto = element instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
  act(() => {
    Object.getOwnPropertyDescriptor(proto, 'value')!.set!.call(element, value);
    element.dispatchEvent(new Event(element instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
  });
}
const field = (label: string) => [...dialog()!.querySelectorAll('label')].find((l) => l.textContent?.startsWith(label))!.querySelector<HTMLInputElement & HTMLSelectElement>('input, select')!;
const optionsOf = (label: string) => [...field(label).querySelectorAll('option')].map((o) => o.textContent);
const createButton = () => [...dialog()!.querySelectorAll<HTMLButtonElement>('button[type="submit"]')][0];

describe('API tokens', () => {
  it('says when there are no tokens yet', async () => {
    await mount();
    await vi.waitFor(() => expect(text()).toContain('No tokens yet'));
    expect(text()).toContain('Nothing can capture into your notes.');
  });

  it('tells a failed load and loads again on Retry', async () => {
    server.faults.add({ method: 'GET', path: '/api/v1/tokens', status: 500 });
    await mount();
    await vi.waitFor(() => expect(text()).toContain('Tokens could not be loaded'));
    await click('Retry');
    await vi.waitFor(() => expect(text()).toContain('No tokens yet'));
  });

  it('offers a viewer read-only tokens, and every preset again in a workspace they may write', async () => {
    await mount();
    await click('Create token');
    await vi.waitFor(() => expect(optionsOf('Workspace')).toEqual(['Team', 'Mine']));
    expect(field('Workspace').value).toBe('w1');
    expect(optionsOf('Permissions')).toEqual(['Read only (CLI, MCP)']);
    expect(dialog()!.textContent).not.toContain('Max changes per day');
    fill(field('Workspace'), 'w2');
    expect(optionsOf('Permissions')).toEqual(['Read & write (CLI, MCP, Capture)', 'Read only (CLI, MCP)', 'Capture only (Inbox)']);
    expect(field('Permissions').value).toBe('read-write');
  });

  it('creates a token with its limit, shows it once with its snippets, and lists it', async () => {
    await mount();
    await click('Create token');
    await vi.waitFor(() => expect(field('Workspace')).toBeTruthy());
    fill(field('Workspace'), 'w2');
    expect(createButton().disabled).toBe(true);
    fill(field('Name'), '  Phone  ');
    for (const bad of ['0', '1.5', '1000001']) {
      fill(field('Max changes per day'), bad);
      expect(createButton().disabled).toBe(true);
      expect(dialog()!.textContent).toContain('Enter a whole number from 1 to 1,000,000, or leave it empty.');
    }
    fill(field('Max changes per day'), '1000000');
    fill(field('Expires'), '90');
    expect(createButton().disabled).toBe(false);
    await act(async () => createButton().click());
    await vi.waitFor(() => expect(dialog()!.textContent).toContain('Copy your token now'));

    const made = server.state.apiTokens[0];
    expect([made.name, made.workspaceId, made.scopes, made.dailyWriteLimit, made.expiresAt !== null]).toEqual(['Phone', 'w2', ['read', 'write', 'capture'], 1_000_000, true]);
    expect(dialog()!.querySelector('[data-token]')!.textContent).toBe(made.token);
    expect([...dialog()!.querySelectorAll('[role="tab"]')].map((t) => t.textContent)).toEqual(['CLI', 'MCP', 'Capture cURL']);
    expect(dialog()!.querySelector('[role="tabpanel"]')!.textContent).toContain(`norvane auth login --url ${server.url} --token ${made.token}`);
    expect(dialog()!.querySelector('[data-skill-hint]')).not.toBeNull();

    await click('Done');
    await vi.waitFor(() => expect(document.querySelector('[data-token-row]')).not.toBeNull());
    const row = document.querySelector('[data-token-row]')!.textContent!;
    expect(row).toContain('Phone');
    expect(row).toContain('Mine · Read & write · ' + made.token.slice(0, 8) + '…');
    expect(row).toContain('0 of 1000000 changes in the last 24 hours');
    expect(row).not.toContain(made.token);
  });

  it('sends no limit for an empty field, and a capture token shows only the cURL tab and no skill hint', async () => {
    await mount();
    await click('Create token');
    await vi.waitFor(() => expect(field('Workspace')).toBeTruthy());
    fill(field('Workspace'), 'w2');
    fill(field('Name'), 'Shortcut');
    fill(field('Permissions'), 'capture');
    await act(async () => createButton().click());
    await vi.waitFor(() => expect(dialog()!.textContent).toContain('Copy your token now'));
    const sent = JSON.parse(server.requests.filter((r) => r.method === 'POST' && r.path === '/api/v1/tokens').at(-1)!.body);
    expect(sent).toEqual({ name: 'Shortcut', workspaceId: 'w2', expiresInDays: null, scopes: ['capture'] });
    expect([...dialog()!.querySelectorAll('[role="tab"]')].map((t) => t.textContent)).toEqual(['Capture cURL']);
    expect(dialog()!.querySelector('[data-skill-hint]')).toBeNull();
  });

  it.each([
    ['says "Copied" when the clipboard takes the token', async () => {}, 'Copied', null],
    ['tells how to copy by hand when the clipboard refuses', async () => Promise.reject(new Error('denied')), 'Copy token', 'Could not copy. Select the token and copy it by hand.'],
  ] as const)('%s', async (_name, writeText, label, alert) => {
    vi.spyOn(navigator.clipboard, 'writeText').mockImplementation(writeText);
    await mount();
    await click('Create token');
    await vi.waitFor(() => expect(field('Workspace')).toBeTruthy());
    fill(field('Name'), 'CLI');
    await act(async () => createButton().click());
    await vi.waitFor(() => expect(dialog()!.textContent).toContain('Copy your token now'));
    await click('Copy token');
    expect(navigator.clipboard.writeText).toHaveBeenCalledWith(server.state.apiTokens[0].token);
    await vi.waitFor(() => expect(dialog()!.querySelector('[data-token]')!.nextElementSibling!.querySelector('button')!.textContent).toBe(label));
    expect(dialog()!.querySelector('[data-token]')!.nextElementSibling!.querySelector('[role="alert"]')?.textContent ?? null).toBe(alert);
    vi.restoreAllMocks();
  });

  it("keeps the dialog and its values when the server refuses, showing the server's words", async () => {
    server.faults.add({ method: 'POST', path: '/api/v1/tokens', status: 429, code: 'TOO_MANY_TOKENS', message: 'You have too many tokens' });
    await mount();
    await click('Create token');
    await vi.waitFor(() => expect(field('Workspace')).toBeTruthy());
    fill(field('Name'), 'CLI');
    await act(async () => createButton().click());
    await vi.waitFor(() => expect(dialog()!.querySelector('[role="alert"]')?.textContent).toBe('You have too many tokens'));
    expect(field('Name').value).toBe('CLI');
    expect(server.state.apiTokens).toEqual([]);
  });

  it('opens the docs with the MCP tab first, the tools, and the routes with a placeholder token', async () => {
    await mount();
    await click('Docs');
    const docs = () => document.querySelector<HTMLElement>('[data-dialog="api-docs"]')!;
    await vi.waitFor(() => expect(docs()).not.toBeNull());
    expect([...docs().querySelectorAll('[role="tab"]')].map((t) => t.textContent)).toEqual(['MCP', 'CLI', 'AI Prompt', 'REST API']);
    expect(docs().textContent).toContain('Available tools (11)');
    expect(docs().querySelector('[role="tabpanel"]')!.textContent).toContain(`"url": "${server.url}/api/v1/mcp"`);
    expect(docs().querySelector('[role="tabpanel"]')!.textContent).toContain('Bearer <your-token>');
  });

  it('tells the capture shortcut where to send, with copy buttons named after their fields', async () => {
    await mount();
    const capture = document.querySelector<HTMLElement>('[data-section="capture"]')!;
    expect(capture.textContent).toContain(server.url + '/api/v1/capture');
    expect([...capture.querySelectorAll('button[aria-label^="Copy"]')].map((b) => b.getAttribute('aria-label'))).toEqual([
      'Copy server',
      'Copy url',
      'Copy header name',
      'Copy header value',
      'Copy json body',
    ]);
  });

  it('revokes a token after asking', async () => {
    server.state.apiTokens.push({
      id: 't1', userId: me.id, workspaceId: 'w1', name: 'Old CLI', scopes: ['read'], token: 'nvt_secret123', createdAt: Date.parse('2026-01-05T10:00:00Z'),
      lastUsedAt: null, expiresAt: null, writesLast24h: 0, dailyWriteLimit: null,
    });
    await mount();
    await click('Revoke Old CLI');
    expect(text()).toContain('Revoke "Old CLI"?');
    expect(text()).toContain('Anything using it stops working right away. This cannot be undone.');
    await act(async () => [...document.querySelectorAll<HTMLButtonElement>('[role="dialog"] button')].find((b) => b.textContent === 'Revoke')!.click());
    await vi.waitFor(() => expect(toast.success).toHaveBeenCalledWith('Token revoked'));
    expect(server.state.apiTokens).toEqual([]);
    await vi.waitFor(() => expect(text()).toContain('No tokens yet'));
  });

  it('tells a failed revoke', async () => {
    server.state.apiTokens.push({
      id: 't1', userId: me.id, workspaceId: 'w1', name: '', scopes: ['read'], token: 'nvt_secret123', createdAt: 0, lastUsedAt: null, expiresAt: null, writesLast24h: 0, dailyWriteLimit: null,
    });
    server.faults.add({ method: 'DELETE', path: '/api/v1/tokens/t1', status: 500 });
    await mount();
    await click('Revoke token');
    expect(text()).toContain('Revoke "this token"?');
    await act(async () => [...document.querySelectorAll<HTMLButtonElement>('[role="dialog"] button')].find((b) => b.textContent === 'Revoke')!.click());
    await vi.waitFor(() => expect(toast.error).toHaveBeenCalledWith('Could not revoke the token. Try again.'));
    expect(server.state.apiTokens.length).toBe(1);
  });
});
