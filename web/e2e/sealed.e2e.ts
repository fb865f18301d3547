// Encrypted pages in Chromium: two devices of one member, each taking the workspace key from its grant, on the test server serving
// the browser build and the harness from one origin. A page is encrypted, edited on both at once, locked and
// unlocked on one, and decrypted again; the server is scanned for the page's words throughout.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { makeTestCa, startTestServer, type TestServer } from '../../tests/server/index.mjs';
import { openBrowser, type Session } from './support/browser';
import { pageEditor } from './support/app';
import { buildSite, harnessTab } from './support/server-site';

const ca = makeTestCa();
let site: string;
let server: TestServer;
const devices: Session[] = [];
const PASSPHRASE = 'correct horse battery staple';

beforeAll(async () => {
  site = buildSite();
  server = await startTestServer({ ca, staticDir: site, e2ee: true });
  for (let i = 0; i < 2; i++) devices.push(await openBrowser({ args: ['--ignore-certificate-errors-spki-list=' + ca.spki] }));
});
afterAll(async () => {
  await Promise.all(devices.map((device) => device.close()));
  await server.close();
});

async function harness<T>(device: Session, work: (page: Page) => Promise<T>): Promise<T> {
  const page = await harnessTab(device, server.url);
  try {
    return await work(page);
  } finally {
    await page.close();
  }
}

const signIn = (page: Page, path: string, body: Record<string, string>) =>
  page.evaluate(
    async ({ path, body }) => {
      const res = await fetch(path, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
      if (!res.ok) throw new Error('sign-in failed ' + res.status);
      return ((await (await fetch('/api/v1/auth/get-session')).json()).user.id) as string;
    },
    { path, body },
  );

async function link(device: Session, workspaceId: string, userId: string): Promise<void> {
  await harness(device, async (page) => {
    await page.evaluate(({ id, user }) => (window as any).harness.sync.linkWorkspace(id, 'My Notes', user), { id: workspaceId, user: userId });
    await page.evaluate(() => (window as any).harness.sync.closeStore());
  });
}

const editorText = (page: Page) => pageEditor(page).textContent();

async function typeAtEnd(page: Page, text: string): Promise<void> {
  await pageEditor(page).click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type(text);
}

async function typeAtStart(page: Page, text: string): Promise<void> {
  await pageEditor(page).click();
  await page.keyboard.press('Control+Home');
  await page.keyboard.type(text);
}

/** Runs the entry from the page's own menu, or from its row's menu in the sidebar. */
async function runFromMenu(page: Page, entry: string, button: string, notice: string, from: 'page' | { row: string } = 'page'): Promise<void> {
  if (from === 'page') await page.getByRole('button', { name: 'Page actions' }).click();
  else {
    if ((await page.locator('[data-sidebar-mode="docked"]').count()) === 0) await page.getByRole('button', { name: 'Keep sidebar open' }).click();
    await page.getByRole('button', { name: 'More actions for ' + from.row }).click();
  }
  await page.getByRole('menuitem', { name: entry }).click();
  await page.locator('[data-crypt-dialog]').getByRole('button', { name: button, exact: true }).click();
  await page.getByText(notice, { exact: true }).first().waitFor({ timeout: 60000 });
}

describe('an encrypted page on two devices', () => {
  it('is encrypted, edited on both, locked and unlocked, and decrypted, with the server holding only ciphertext meanwhile', async () => {
    const credentials = { email: 'owner@example.test', password: 'long-enough-pw' };
    const userId = await harness(devices[0], (page) => signIn(page, '/api/v1/auth/sign-up/email', { name: 'Owner', ...credentials }));
    const a = await devices[0].context.newPage();
    await a.goto(server.url + '/');
    await a.waitForSelector('[data-screen="setup"]', { timeout: 30000 });
    await a.getByRole('button', { name: 'Create workspace' }).click();
    await a.waitForSelector('[data-screen="page"]', { timeout: 30000 });
    const pagePath = new URL(a.url()).pathname;
    const workspaceId = pagePath.split('/')[2];
    const pageId = pagePath.split('/').pop()!;
    await a.evaluate(async (id) => {
      const res = await fetch('/api/v1/workspaces', { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ id, name: 'My Notes' }) });
      // The setup screen of a signed-in device has made it on the server already.
      if (!res.ok && res.status !== 409) throw new Error('workspace not made: ' + res.status);
    }, workspaceId);
    await link(devices[0], workspaceId, userId);
    await harness(devices[0], (page) => page.evaluate((p) => (window as any).harness.sealed.setup(p), PASSPHRASE));
    await a.reload();
    await pageEditor(a).waitFor({ timeout: 30000 });
    await typeAtEnd(a, ' Words-before-encrypting.');
    await expect.poll(() => server.sync.state(`ws:${workspaceId}:page:${pageId}`)?.length ?? 0, { timeout: 30000 }).toBeGreaterThan(0);

    expect(await harness(devices[1], (page) => signIn(page, '/api/v1/auth/sign-in/email', credentials))).toBe(userId);
    await link(devices[1], workspaceId, userId);
    await harness(devices[1], (page) => page.evaluate((p) => (window as any).harness.sealed.unlock(p), PASSPHRASE));

    await runFromMenu(a, 'Encrypt page…', 'Encrypt', 'Encrypted');
    expect(server.sync.state(`ws:${workspaceId}:page:${pageId}`)).toBeNull();
    const mark = server.sealed.mark();

    const b = await devices[1].context.newPage();
    await b.goto(server.url + pagePath);
    await pageEditor(b).waitFor({ timeout: 30000 });
    await expect.poll(() => editorText(b), { timeout: 30000 }).toContain('Words-before-encrypting.');
    await b.getByRole('img', { name: "End-to-end encrypted. The title and icon aren't." }).waitFor({ timeout: 30000 });
    // At once, at the two ends of the page, so that neither's letters land inside the other's words.
    await Promise.all([typeAtEnd(a, ' Typed-on-A-after.'), typeAtStart(b, 'Typed-on-B-after. ')]);
    for (const page of [a, b]) {
      await expect.poll(() => editorText(page), { timeout: 30000 }).toContain('Typed-on-A-after.');
      await expect.poll(() => editorText(page), { timeout: 30000 }).toContain('Typed-on-B-after.');
    }
    expect(await editorText(a)).toBe(await editorText(b));
    expect(server.sealed.scan(['Words-before-encrypting.', 'Typed-on-A-after', 'Typed-on-B-after'], { since: mark })).toEqual([]);

    // B locks: the page shows its lock; unlocking (and the key coming back) shows the content again.
    await harness(devices[1], (page) => page.evaluate(() => (window as any).harness.sealed.lock()));
    await b.locator('[data-locked-view="locked"]').waitFor({ timeout: 30000 });
    await b.locator('[data-locked-view="locked"] input').fill(PASSPHRASE);
    await b.locator('[data-locked-view="locked"] button[type="submit"]').click();
    // The unlocked device takes the workspace key from its grant again.
    await expect.poll(() => editorText(b), { timeout: 30000 }).toContain('Typed-on-B-after.');

    await runFromMenu(a, 'Decrypt page…', 'Decrypt', 'Decrypted', { row: 'Welcome to Norvane' });
    const serverText = () => (server.sync.doc(`ws:${workspaceId}:page:${pageId}`) as { getXmlFragment(name: string): { toString(): string } }).getXmlFragment('content').toString();
    await expect.poll(serverText, { timeout: 30000 }).toContain('Typed-on-B-after.');
    await typeAtEnd(b, ' Plain-again-on-B.');
    await expect.poll(() => editorText(a), { timeout: 30000 }).toContain('Plain-again-on-B.');
  }, 240_000);
});
