// A synced workspace in Chromium: the browser build with the harness beside it, served by the test server from one
// origin, so the harness reaches the application's own storage; accounts made through the page's cookie.
import { cpSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { makeTestCa, startTestServer, type TestServer } from '../../../tests/server/index.mjs';
import { openBrowser, type Session } from './browser';

/** The built site on a test server of its own certificate authority, and one browser that trusts it. */
export async function openSyncedSite(): Promise<{ server: TestServer; device: Session }> {
  const ca = makeTestCa();
  const server = await startTestServer({ ca, staticDir: buildSite() });
  const device = await openBrowser({ args: ['--ignore-certificate-errors-spki-list=' + ca.spki] });
  return { server, device };
}

export function buildSite(): string {
  const dir = mkdtempSync(join(tmpdir(), 'norvane-sync-site-'));
  cpSync(resolve(__dirname, '..', '..', 'dist-browser'), dir, { recursive: true });
  cpSync(resolve(__dirname, '..', '..', 'dist-harness', 'assets'), join(dir, 'assets'), { recursive: true });
  cpSync(resolve(__dirname, '..', '..', 'dist-harness', 'index.html'), join(dir, 'harness.html'));
  return dir;
}

export async function harnessTab(device: Session, serverUrl: string): Promise<Page> {
  const page = await device.context.newPage();
  await page.goto(serverUrl + '/harness.html');
  await page.waitForFunction(() => document.body.dataset.ready === '1');
  return page;
}

/** Signs up or in through the page's cookie; the account's user id. */
export async function account(page: Page, path: string, body: Record<string, string>): Promise<string> {
  return page.evaluate(
    async ({ path, body }) => {
      const res = await fetch(path, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
      if (!res.ok) throw new Error('sign-in failed ' + res.status);
      const session = await (await fetch('/api/v1/auth/get-session')).json();
      return session.user.id as string;
    },
    { path, body },
  );
}

/** Marks the device's workspace as synced for the account. */
export async function link(device: Session, serverUrl: string, workspaceId: string, userId: string): Promise<void> {
  const harness = await harnessTab(device, serverUrl);
  await harness.evaluate(({ id, user }) => (window as any).harness.sync.linkWorkspace(id, 'My Notes', user), { id: workspaceId, user: userId });
  await harness.evaluate(() => (window as any).harness.sync.closeStore());
  await harness.close();
}

/** Makes the first workspace in the page and registers it on the server under the same id; its id and page path. */
export async function serverWorkspace(page: Page, serverUrl: string): Promise<{ workspaceId: string; pagePath: string }> {
  await page.goto(serverUrl + '/');
  await page.waitForSelector('[data-screen="setup"]', { timeout: 30000 });
  await page.getByRole('button', { name: 'Create workspace' }).click();
  await page.waitForSelector('[data-screen="page"]', { timeout: 30000 });
  const pagePath = new URL(page.url()).pathname;
  const workspaceId = pagePath.split('/')[2];
  // Signed in, the setup screen has made it on the server already (409 here); signed out, this makes it.
  await page.evaluate(async (id) => {
    const res = await fetch('/api/v1/workspaces', { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ id, name: 'My Notes' }) });
    if (!res.ok && res.status !== 409) throw new Error('workspace not made: ' + res.status);
  }, workspaceId);
  return { workspaceId, pagePath };
}

export async function keepSidebarOpen(page: Page): Promise<void> {
  const shell = page.locator('[data-sidebar-mode]').first();
  await shell.waitFor({ timeout: 30000 });
  if ((await shell.getAttribute('data-sidebar-mode')) !== 'docked') await page.getByRole('button', { name: 'Keep sidebar open' }).click();
  await page.locator('[data-sidebar-mode="docked"]').waitFor();
}
