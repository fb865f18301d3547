// Document sync in Chromium: two devices (two browser profiles) signed in to one account on the test server, which
// serves the browser build and the test harness from one origin; and the dirty list shared by two tabs.
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { makeTestCa, startTestServer, type TestServer } from '../../tests/server/index.mjs';
import { openBrowser, openHarness, type Session } from './support/browser';
import { pageEditor, row } from './support/app';
import { account, buildSite, harnessTab as sharedHarnessTab, keepSidebarOpen, link as linkOn, serverWorkspace } from './support/server-site';

const ca = makeTestCa();
let site: string;
let server: TestServer;
const devices: Session[] = [];

beforeAll(async () => {
  site = buildSite();
  server = await startTestServer({ ca, staticDir: site });
  for (let i = 0; i < 2; i++) devices.push(await openBrowser({ args: ['--ignore-certificate-errors-spki-list=' + ca.spki] }));
});
afterAll(async () => {
  await Promise.all(devices.map((device) => device.close()));
  await server.close();
});

const harnessTab = (device: Session) => sharedHarnessTab(device, server.url);
const link = (device: Session, workspaceId: string, userId: string) => linkOn(device, server.url, workspaceId, userId);

const status = (page: Page) => page.locator('[data-sync-status]');

async function typeAtEnd(page: Page, text: string): Promise<void> {
  await pageEditor(page).click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type(text);
}

const editorText = (page: Page) => pageEditor(page).textContent();

describe('two devices on one account', () => {
  let a: Page;
  let b: Page;
  let workspaceId: string;
  let pagePath: string;

  it('carry a page both ways', async () => {
    const credentials = { email: 'owner@example.test', password: 'long-enough-pw' };
    const harnessA = await harnessTab(devices[0]);
    const userId = await account(harnessA, '/api/v1/auth/sign-up/email', { name: 'Owner', ...credentials });
    await harnessA.close();

    a = await devices[0].context.newPage();
    ({ workspaceId, pagePath } = await serverWorkspace(a, server.url));
    await link(devices[0], workspaceId, userId);
    await a.reload();
    await keepSidebarOpen(a);
    await expect.poll(() => status(a).textContent(), { timeout: 30000 }).toBe('Synced');

    const harnessB = await harnessTab(devices[1]);
    expect(await account(harnessB, '/api/v1/auth/sign-in/email', credentials)).toBe(userId);
    await harnessB.close();
    await link(devices[1], workspaceId, userId);
    b = await devices[1].context.newPage();
    await b.goto(server.url + '/w/' + workspaceId);
    await keepSidebarOpen(b);
    // The tree arrives from the server with the index document.
    await row(b, 'Inbox').waitFor({ timeout: 30000 });
    await b.goto(server.url + pagePath);
    await pageEditor(b).waitFor({ timeout: 30000 });
    await expect.poll(() => editorText(b), { timeout: 30000 }).toBe(await editorText(a));

    await typeAtEnd(a, ' Written on A.');
    await expect.poll(() => editorText(b), { timeout: 30000 }).toContain('Written on A.');
    await typeAtEnd(b, ' Answered on B.');
    await expect.poll(() => editorText(a), { timeout: 30000 }).toContain('Answered on B.');
    await expect.poll(() => status(b).textContent(), { timeout: 30000 }).toBe('Synced');
  });

  it('keep an edit made while the server refuses the socket dirty across a reload, and deliver it once accepted', async () => {
    server.state.sync.refuse = true;
    server.sync.dropSockets();
    await expect.poll(() => status(a).textContent(), { timeout: 30000 }).toBe('Offline: changes are saved on this device');
    await typeAtEnd(a, ' Kept offline.');
    await a.waitForTimeout(500);
    await a.reload();
    await pageEditor(a).waitFor({ timeout: 30000 });
    expect(await editorText(a)).toContain('Kept offline.');
    const harness = await harnessTab(devices[0]);
    const dirty = (await harness.evaluate((id) => (window as any).harness.sync.storedDirty(id), workspaceId)) as string[];
    await harness.evaluate(() => (window as any).harness.sync.closeStore());
    await harness.close();
    expect(dirty).toContain(`ws:${workspaceId}:page:${pagePath.split('/').pop()}`);
    expect(await editorText(b)).not.toContain('Kept offline.');

    server.state.sync.refuse = false;
    await expect.poll(() => editorText(b), { timeout: 60000 }).toContain('Kept offline.');
    await expect.poll(() => status(a).textContent(), { timeout: 60000 }).toBe('Synced');
  });
});

describe('the dirty list', () => {
  it('keeps the names two tabs mark at the same moment', async () => {
    const tabs = await Promise.all([0, 1].map(() => openHarness(devices[0].context, inject('harnessUrl'))));
    await Promise.all(tabs.map((tab) => tab.evaluate(() => (window as any).harness.sync.openDirty('w-dirty'))));
    await Promise.all(tabs.map((tab, i) => tab.evaluate((name) => (window as any).harness.sync.markDirty(name), `ws:w-dirty:page:${i}`)));
    const stored = await tabs[0].evaluate(() => (window as any).harness.sync.storedDirty('w-dirty'));
    expect(stored).toEqual(['ws:w-dirty:page:0', 'ws:w-dirty:page:1']);
    await Promise.all(tabs.map((tab) => tab.close()));
  });
});
