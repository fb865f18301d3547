// Files put into a page of a synced workspace, in Chromium against the test server: the upload queue sends each
// with its hash, waits out an unreachable server, pauses on a refusal of access until "Try again", lists a file
// the server refused, and a device without a file fetches it back checked against its hash.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { makeTestCa, startTestServer, type TestServer } from '../../tests/server/index.mjs';
import { callHarness, openBrowser, type Session } from './support/browser';
import { pageEditor } from './support/app';
import { account, buildSite, harnessTab, keepSidebarOpen, link, serverWorkspace } from './support/server-site';

const ca = makeTestCa();
let server: TestServer;
let device: Session;
let page: Page;
let workspaceId: string;
let pagePath: string;

beforeAll(async () => {
  server = await startTestServer({ ca, staticDir: buildSite(), info: { limits: { maxFileBytes: 10 * 1048576 } } });
  device = await openBrowser({ args: ['--ignore-certificate-errors-spki-list=' + ca.spki] });
  const harness = await harnessTab(device, server.url);
  const userId = await account(harness, '/api/v1/auth/sign-up/email', { name: 'Owner', email: 'owner@example.test', password: 'long-enough-pw' });
  await harness.close();
  page = await device.context.newPage();
  ({ workspaceId, pagePath } = await serverWorkspace(page, server.url));
  await link(device, server.url, workspaceId, userId);
  await page.reload();
  await keepSidebarOpen(page);
  await page.waitForFunction(() => document.querySelector('[data-sync-status]')?.textContent === 'Synced', null, { timeout: 30000 });
});
afterAll(async () => {
  await device?.close();
  await server?.close();
});

interface FileSpec {
  name: string;
  type: string;
  /** A striped picture of this size, different for each seed. */
  png?: [number, number, number];
  text?: string;
}

/** Pastes or drops files on the page's editor as another application would. */
async function putFiles(how: 'paste' | 'drop', specs: FileSpec[]): Promise<void> {
  await page.evaluate(
    async ({ how, specs }) => {
      const data = new DataTransfer();
      for (const spec of specs) {
        let body: Blob = new Blob([spec.text ?? '']);
        if (spec.png) {
          const [width, height, seed] = spec.png;
          const canvas = new OffscreenCanvas(width, height);
          const context = canvas.getContext('2d')!;
          for (let x = 0; x < width; x += 4) {
            context.fillStyle = `hsl(${(x * 13 + seed * 41) % 360}, 70%, 50%)`;
            context.fillRect(x, 0, 4, height);
          }
          body = await canvas.convertToBlob({ type: 'image/png' });
        }
        data.items.add(new File([body], spec.name, { type: spec.type }));
      }
      const target = document.querySelector('[data-screen="page"] [contenteditable="true"]')!;
      if (how === 'paste') target.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      else {
        const box = target.getBoundingClientRect();
        target.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true, clientX: box.left + 5, clientY: box.top + 5 }));
      }
    },
    { how, specs },
  );
}

const blockSources = (kind: 'image' | 'attachment') =>
  page.$$eval(`[data-screen="page"] [data-content-type="${kind}"]`, (blocks) => blocks.map((block) => block.getAttribute('data-src') ?? ''));

let pictures = 0;

/** Pastes a picture never pasted before and gives the hash of the image block it became. */
async function pastePicture(): Promise<string> {
  const before = await blockSources('image');
  pictures += 1;
  await pageEditor(page).click();
  await putFiles('paste', [{ name: `p${pictures}.png`, type: 'image/png', png: [96 + pictures, 64, pictures] }]);
  await expect.poll(async () => (await blockSources('image')).length, { timeout: 15000 }).toBe(before.length + 1);
  const src = (await blockSources('image')).find((s) => !before.includes(s))!;
  expect(src).toMatch(/^blob:[0-9a-f]{64}$/);
  return src.slice(5);
}

const onServer = (hash: string) => server.state.blobs.get(`${workspaceId}/${hash}`) ?? null;
const puts = (hash: string) => server.requests.filter((r) => r.method === 'PUT' && r.path === `/api/v1/workspaces/${workspaceId}/blobs/${hash}`);

async function queueMeta() {
  const harness = await harnessTab(device, server.url);
  try {
    return await callHarness<{ pending: string[]; failed: string[]; inflight: string[] }>(harness, 'files', 'queueMeta', workspaceId);
  } finally {
    await callHarness(harness, 'files', 'closeStore');
    await harness.close();
  }
}

/** Moves within the application, so the open workspace (and its queue) stays as it is. */
async function goInApp(path: string): Promise<void> {
  await page.evaluate((to) => {
    history.pushState(history.state, '', to);
    dispatchEvent(new PopStateEvent('popstate', { state: history.state }));
  }, path);
}

const problems = () => page.locator('[data-section="upload-problems"]');

describe('uploads of a synced workspace', () => {
  it('sends a pasted picture with its hash and leaves the queue empty', async () => {
    const hash = await pastePicture();
    await expect.poll(() => onServer(hash) !== null, { timeout: 30000 }).toBe(true);
    expect(puts(hash)).toHaveLength(1);
    expect(puts(hash)[0].headers['content-type']).toMatch(/^image\/(webp|png|jpeg)$/);
    await expect.poll(queueMeta, { timeout: 15000 }).toEqual({ pending: [], failed: [], inflight: [] });
  });

  it('keeps a file while the server cannot be reached, and uploads it unasked once it can', async () => {
    const cut = server.faults.add({ method: 'PUT', path: /\/blobs\//, reset: true, times: 1000 });
    const hash = await pastePicture();
    await expect.poll(() => cut.used, { timeout: 30000 }).toBeGreaterThan(0);
    expect((await queueMeta()).pending).toContain(hash);
    expect(onServer(hash)).toBeNull();
    server.faults.clear();
    // The queue's own rescan finds it again.
    await expect.poll(() => onServer(hash) !== null, { timeout: 60000 }).toBe(true);
  });

  it('pauses on a refusal of access, says so in the storage settings, and uploads on "Try again"', async () => {
    server.faults.add({ method: 'PUT', path: /\/blobs\//, status: 403, code: 'FORBIDDEN', times: 1 });
    const hash = await pastePicture();
    await expect.poll(() => page.locator('[data-sync-status]').textContent(), { timeout: 30000 }).toBe('Uploads paused');
    await goInApp(`/w/${workspaceId}/settings/storage`);
    await expect.poll(() => problems().textContent(), { timeout: 15000 }).toContain("Uploads are paused: you can't add files to this workspace");
    expect(onServer(hash)).toBeNull();
    await problems().getByRole('button', { name: 'Try again' }).click();
    await expect.poll(() => onServer(hash) !== null, { timeout: 30000 }).toBe(true);
    await expect.poll(() => problems().count(), { timeout: 15000 }).toBe(0);
    await goInApp(pagePath);
    await pageEditor(page).waitFor({ timeout: 30000 });
  });

  it('lists a file whose upload arrived altered as refused, and stores nothing of it on the server', async () => {
    server.faults.add({ method: 'PUT', path: /\/blobs\//, alterBody: true, times: 1 });
    const hash = await pastePicture();
    await expect.poll(async () => (await queueMeta()).failed, { timeout: 30000 }).toEqual([hash]);
    expect(onServer(hash)).toBeNull();
    await goInApp(`/w/${workspaceId}/settings/storage`);
    await expect.poll(() => problems().textContent(), { timeout: 15000 }).toContain("1 file couldn't upload");
    expect(await problems().textContent()).toContain('The server refused this file');
    await problems().getByRole('button', { name: 'Retry', exact: true }).click();
    await expect.poll(() => onServer(hash) !== null, { timeout: 30000 }).toBe(true);
    await goInApp(pagePath);
    await pageEditor(page).waitFor({ timeout: 30000 });
  });

  it('attaches and uploads a dropped PDF typed by its bytes, and refuses HTML named as a picture', async () => {
    const before = server.requests.filter((r) => r.method === 'PUT').length;
    await putFiles('drop', [
      { name: 'report.pdf', type: 'application/pdf', text: '%PDF-1.7\n%\u00e2\u00e3\n' },
      { name: 'x.png', type: 'image/png', text: '<!doctype html><script>alert(1)</script>' },
    ]);
    await expect.poll(async () => (await blockSources('attachment')).length, { timeout: 15000 }).toBe(1);
    const hash = (await blockSources('attachment'))[0].slice(5);
    await expect.poll(() => onServer(hash)?.type ?? null, { timeout: 30000 }).toBe('application/pdf');
    await expect.poll(() => page.getByText('Unsupported file type. Use a JPEG, PNG, WebP, GIF or AVIF image.').count(), { timeout: 15000 }).toBeGreaterThan(0);
    expect(server.requests.filter((r) => r.method === 'PUT').length - before).toBe(1);
  });

  it('fetches a freed local copy back from the server, checked against its hash, and keeps nothing damaged', async () => {
    const hash = await pastePicture();
    await expect.poll(() => onServer(hash) !== null, { timeout: 30000 }).toBe(true);
    const harness = await harnessTab(device, server.url);
    const files = <T>(fn: string, ...args: unknown[]) => callHarness<T>(harness, 'files', fn, ...args);
    try {
      const stored = await files<{ type: string; size: number }>('localCopy', hash);
      await files('freeLocalCopy', hash);
      expect(await files('localCopy', hash)).toBeNull();
      server.faults.add({ method: 'GET', path: `/api/v1/workspaces/${workspaceId}/blobs/${hash}`, wrongBytes: true, times: 1 });
      expect(await files('loadThroughSource', workspaceId, hash)).toBe('error The downloaded image does not match its hash');
      expect(await files('localCopy', hash)).toBeNull();
      expect(await files('loadThroughSource', workspaceId, hash)).toBe('loaded ' + stored.type);
      expect(await files('localCopy', hash)).toEqual({ ...stored, checked: true });
    } finally {
      await files('closeStore');
      await harness.close();
    }
  });
});
