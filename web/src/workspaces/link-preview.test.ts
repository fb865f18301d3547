import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchAs, signUpOnTestServer } from '../testing/test-server-people';
import { startTestServer, type TestServer } from '../../../tests/server/index.mjs';
import { createLinkPreview, linkPreviewsSwitchedOn, previewsAvailable, switchLinkPreviews, type PreviewConditions } from './link-preview';

let server: TestServer;
const tokens: Record<string, string> = {};
const PNG = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3]);
const ICO = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 9]);
const OPEN: PreviewConditions = { synced: true, serverOffers: true, switchedOn: true, role: 'editor', sealed: false };

const signUp = async (email: string) => (await signUpOnTestServer(server, email)).token;

beforeAll(async () => {
  server = await startTestServer({ tls: false });
  tokens.editor = await signUp('editor@example.test');
  tokens.viewer = await signUp('viewer@example.test');
  const [editor, viewer] = server.state.users;
  server.state.workspaces.push({
    id: 'w1',
    name: 'Notes',
    ownerId: editor.id,
    members: [
      { userId: editor.id, role: 'owner' },
      { userId: viewer.id, role: 'viewer' },
    ],
    createdAt: new Date(0).toISOString(),
    files: [],
  });
  server.state.previews.set('https://e.com/both', { title: 'Both', description: 'Pictures', image: { bytes: PNG, type: 'image/png' }, icon: { bytes: ICO, type: 'image/png' } });
  server.state.previews.set('https://e.com/site', { siteName: 'Example Site' });
});
afterAll(() => server.close());
beforeEach(() => vi.stubGlobal('fetch', as('editor')));
afterEach(() => vi.unstubAllGlobals());

const as = (who: 'editor' | 'viewer') => fetchAs(server, tokens[who]);

function preview(conditions: Partial<PreviewConditions> = {}) {
  const stored: { size: number; maxSide: number }[] = [];
  const client = createLinkPreview({
    workspaceId: 'w1',
    conditions: () => ({ ...OPEN, ...conditions }),
    storePicture: async (picture, maxSide) => {
      stored.push({ size: picture.size, maxSide });
      return 'blob:' + String(stored.length).repeat(64);
    },
  });
  return { client, stored, fetch: (url: string) => client.fetch(url, new AbortController().signal) };
}

const requestsTo = (suffix: string) => server.requests.filter((request) => request.path.endsWith(suffix)).length;

describe('link previews against the server', () => {
  it('store both pictures as blobs, prepared at their sizes', async () => {
    const { fetch, stored } = preview();
    await expect(fetch('https://e.com/both')).resolves.toEqual({ title: 'Both', description: 'Pictures', image: 'blob:' + '1'.repeat(64), favicon: 'blob:' + '2'.repeat(64) });
    expect(stored.map((entry) => entry.maxSide).sort()).toEqual([1200, 64].sort());
    expect(stored.map((entry) => entry.size).sort()).toEqual([ICO.length, PNG.length].sort());
  });

  it('take the site name for a missing title', async () => {
    await expect(preview().fetch('https://e.com/site')).resolves.toEqual({ title: 'Example Site', description: null, image: null, favicon: null });
  });

  it('tell a rate limit, and give nothing for other failures', async () => {
    server.faults.add({ path: '/api/v1/workspaces/w1/link-preview', status: 429, code: 'RATE_LIMITED' });
    await expect(preview().fetch('https://e.com/both')).rejects.toThrow('Too many previews, try again in a minute');
    server.faults.add({ path: '/api/v1/workspaces/w1/link-preview', status: 500, code: 'INTERNAL' });
    await expect(preview().fetch('https://e.com/both')).resolves.toBeNull();
    await expect(preview().fetch('https://e.com/unknown')).resolves.toBeNull();
  });

  it('keep the text of a preview whose picture fails', async () => {
    server.faults.add({ path: '/api/v1/workspaces/w1/link-preview/image', status: 500, code: 'INTERNAL', times: 2 });
    await expect(preview().fetch('https://e.com/both')).resolves.toMatchObject({ title: 'Both', image: null, favicon: null });
  });

  it.each<[string, Partial<PreviewConditions>]>([
    ['a sealed page', { sealed: true }],
    ['a viewer', { role: 'viewer' }],
    ['previews switched off', { switchedOn: false }],
    ['a local workspace', { synced: false, role: undefined }],
    ['a server without the feature', { serverOffers: false }],
  ])('are never asked for on %s', async (_case, conditions) => {
    const before = requestsTo('/link-preview');
    const { client, fetch } = preview(conditions);
    expect(client.available()).toBe(false);
    await expect(fetch('https://e.com/both')).resolves.toBeNull();
    expect(requestsTo('/link-preview')).toBe(before);
  });

  it('are refused to a viewer by the server too', async () => {
    vi.stubGlobal('fetch', as('viewer'));
    await expect(preview().fetch('https://e.com/both')).resolves.toBeNull();
  });

  it('are available only when every condition holds', () => {
    expect(previewsAvailable(OPEN)).toBe(true);
  });
});

describe('the workspace\'s preview switch', () => {
  const memoryStorage = () => {
    const values = new Map<string, string>();
    return { getItem: (key: string) => values.get(key) ?? null, setItem: (key: string, value: string) => void values.set(key, value), removeItem: (key: string) => void values.delete(key) };
  };
  const workspace = () => server.state.workspaces.find((entry) => entry.id === 'w1')!;

  it('is kept on this device, and previews switched off are never asked for until it is on again', async () => {
    const storage = memoryStorage();
    expect(linkPreviewsSwitchedOn('w1', storage)).toBe(true);
    await switchLinkPreviews('w1', false, storage);
    expect(workspace().linkPreviews).toBe(false);
    expect([linkPreviewsSwitchedOn('w1', storage), linkPreviewsSwitchedOn('w2', storage)]).toEqual([false, true]);
    const before = requestsTo('/link-preview');
    await expect(preview({ switchedOn: linkPreviewsSwitchedOn('w1', storage) }).fetch('https://e.com/site')).resolves.toBeNull();
    expect(requestsTo('/link-preview')).toBe(before);
    await switchLinkPreviews('w1', true, storage);
    expect(linkPreviewsSwitchedOn('w1', storage)).toBe(true);
    await expect(preview({ switchedOn: linkPreviewsSwitchedOn('w1', storage) }).fetch('https://e.com/site')).resolves.toMatchObject({ title: 'Example Site' });
  });

  it('stays as it was when the server refuses the change', async () => {
    const storage = memoryStorage();
    vi.stubGlobal('fetch', as('viewer'));
    await expect(switchLinkPreviews('w1', false, storage)).rejects.toThrow();
    expect(linkPreviewsSwitchedOn('w1', storage)).toBe(true);
    expect(workspace().linkPreviews).not.toBe(false);
  });

  it('is answered by the server for a device that still has previews on', async () => {
    workspace().linkPreviews = false;
    try {
      await expect(preview().fetch('https://e.com/site')).resolves.toBeNull();
    } finally {
      workspace().linkPreviews = true;
    }
  });
});
