// @vitest-environment happy-dom
import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { createWorkspaceRegistry } from '../../documents/workspace-registry';
import type { ServerFile, ServerFilePage, ServerFilesApi } from '../../files/server-files';
import { WorkspaceRequestError } from '../../session/errors';
import { openMemoryFallback } from '../../store/client/memory-fallback';
import type { BlobStats } from '../../store/protocol';
import { reactRootPerTest } from '../../testing/react-root';
import { StoreProvider } from '../../workspaces/store-context';
import { FilesSection, type DevicePort } from './files-section';

const root = reactRootPerTest();
const DAY = 86_400_000;

const file = (n: number, unused?: { deleteAfter?: number }): ServerFile => ({
  hash: String(n).repeat(64).slice(0, 64),
  mime: n % 2 ? 'application/pdf' : 'image/png',
  size: 1024 * n,
  createdAt: new Date(Date.UTC(2026, 0, n)).toISOString(),
  unreferencedAt: unused ? new Date(0).toISOString() : null,
  ...(unused?.deleteAfter !== undefined ? { deleteAfter: new Date(unused.deleteAfter).toISOString() } : {}),
});

/** A server of the given files, `pageSize` to a page; deletions answer as `refuse` says. */
function fakeServer(files: ServerFile[], pageSize = 50) {
  const state = { files: [...files], failList: 0, refuse: null as unknown, listed: 0 };
  const api: ServerFilesApi = {
    async listFiles(_ws, cursor) {
      state.listed += 1;
      if (state.failList > 0) {
        state.failList -= 1;
        throw new WorkspaceRequestError('Failed to fetch', 0);
      }
      const start = Number(cursor ?? 0);
      const page: ServerFilePage = {
        files: state.files.slice(start, start + pageSize),
        nextCursor: start + pageSize < state.files.length ? String(start + pageSize) : null,
        totals: { count: state.files.length, bytes: state.files.reduce((s, f) => s + f.size, 0), unused: 0, unusedBytes: 0 },
      };
      return page;
    },
    async deleteFile(_ws, hash) {
      if (state.refuse) throw state.refuse;
      const gone = state.files.find((f) => f.hash === hash)!;
      state.files = state.files.filter((f) => f !== gone);
      return gone.size;
    },
  };
  return { api, state };
}

const settle = () =>
  act(async () => {
    for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
  });

async function mount(opts: { server?: ServerFilesApi | null; device?: DevicePort | null; canDelete?: boolean }) {
  const handle = openMemoryFallback('test');
  const workspaces = createWorkspaceRegistry(handle.store, { withLock: (_: string, work) => work() });
  root.render(
    <StoreProvider value={{ ctx: handle, workspaces }}>
      <FilesSection workspaceId="w1" server={opts.server ?? null} device={opts.device ?? null} canDelete={opts.canDelete ?? false} />
    </StoreProvider>,
  );
  await settle();
}

const text = () => root.container.textContent ?? '';
const button = (label: string) => [...document.body.querySelectorAll('button')].find((b) => b.textContent === label) ?? null;
const click = async (label: string) => {
  const found = button(label);
  if (!found) throw new Error(`no button "${label}"`);
  await act(async () => found.click());
  await settle();
};
const rows = () => [...root.container.querySelectorAll('[data-server-file]')].map((row) => row.textContent);

describe('the server part', () => {
  it('shows each file with its kind, size, date and use state, and pages on with "Load more"', async () => {
    const { api } = fakeServer([file(1, { deleteAfter: Date.UTC(2026, 2, 1) }), file(2, {}), file(3)], 2);
    await mount({ server: api });
    expect(text()).toContain('3 files, 6.0 KB on the server');
    expect(rows()).toHaveLength(2);
    expect(rows()[0]).toMatch(/^PDF document · 1\.0 KB · .*2026.*Unused · deleted after .*2026$/);
    expect(rows()[1]).toMatch(/^PNG image · 2\.0 KB · .*Unused$/);
    expect(button('Delete now')).toBeNull();
    await click('Load more');
    expect(rows()).toHaveLength(3);
    expect(rows()[2]).toMatch(/In use$/);
    expect(button('Load more')).toBeNull();
  });

  it('says when the server holds nothing', async () => {
    await mount({ server: fakeServer([]).api });
    expect(text()).toContain('No files on the server yet.');
  });

  it('shows a failed load with a retry, and does not retry by itself', async () => {
    const server = fakeServer([file(2)]);
    server.state.failList = 1;
    await mount({ server: server.api });
    expect(text()).toContain('Files could not be loaded');
    expect(text()).toContain('Check your connection and try again.');
    expect(text()).toContain('Files on the server');
    await settle();
    expect(server.state.listed).toBe(1);
    await click('Retry');
    expect(rows()).toHaveLength(1);
  });

  it('deletes after asking, says what was freed and loads the list again', async () => {
    const server = fakeServer([file(2, {}), file(4)]);
    await mount({ server: server.api, canDelete: true });
    await click('Delete now');
    expect(document.body.textContent).toContain('Delete this file now?');
    expect(document.body.textContent).toContain("It's removed from the server for everyone.");
    const confirm = [...document.body.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent === 'Delete now')!;
    await act(async () => (confirm as HTMLButtonElement).click());
    await settle();
    expect(text()).toContain('Deleted, freed 2.0 KB');
    expect(rows()).toHaveLength(1);
    expect(server.state.listed).toBe(2);
  });

  it('leaves a file a page still uses listed, with the reason', async () => {
    const server = fakeServer([file(2)]);
    server.state.refuse = new WorkspaceRequestError('Still used', 409, 'STILL_USED');
    await mount({ server: server.api, canDelete: true });
    await click('Delete now');
    const confirm = [...document.body.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent === 'Delete now')!;
    await act(async () => (confirm as HTMLButtonElement).click());
    await settle();
    expect(text()).toContain('A page still uses this file. Remove it from the page first.');
    expect(rows()).toHaveLength(1);
  });
});

describe('the device part', () => {
  const stats = (over: Partial<BlobStats> = {}): BlobStats => ({ count: 2, bytes: 2048, unused: 1, unusedBytes: 1024, nextDeleteAt: null, ...over });

  it('shows the device line alone when there is no server part, and no "Free now" with no files', async () => {
    await mount({ device: { stats: async () => stats({ count: 0, bytes: 0, unused: 0, unusedBytes: 0 }), freeNow: vi.fn() } });
    expect(text()).toContain('This device: 0 files, 0 B');
    expect(text()).toContain('Files no page on this device uses are deleted 30 days later');
    expect(text()).not.toContain('on the server');
    expect(button('Free now')).toBeNull();
  });

  it.each([
    { name: 'a run that freed files', run: async () => ({ status: 'ok', deleted: 1, freedBytes: 1024 }), after: stats({ count: 1, unused: 0 }), says: 'Freed 1.0 KB', line: 'This device: 1 file, 2.0 KB' },
    { name: 'a run that failed', run: () => Promise.reject(new Error('gone')), after: stats(), says: "Couldn't check every page, so nothing was deleted. Try again later.", line: 'This device: 2 files' },
    { name: 'unused files the server lacks', run: async () => ({ status: 'ok', deleted: 0, freedBytes: 0 }), after: stats(), says: "Nothing to free: unused files here aren't on a server yet.", line: '1 unused (1.0 KB)' },
  ])('"Free now" after $name', async ({ run, after, says, line }) => {
    let read = 0;
    const device: DevicePort = { stats: async () => (read++ === 0 ? stats() : after), freeNow: vi.fn(run) };
    await mount({ device });
    await click('Free now');
    expect(device.freeNow).toHaveBeenCalledTimes(1);
    expect(text()).toContain(says);
    expect(text()).toContain(line);
  });

  it('shows the first deletion date', async () => {
    await mount({ device: { stats: async () => stats({ nextDeleteAt: 40 * DAY }), freeNow: vi.fn() } });
    expect(text()).toMatch(/1 unused \(1\.0 KB\), first deleted after .*1970/);
  });
});
