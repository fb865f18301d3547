// Signing out in Chromium against the test server: keeping the notes leaves the synced workspace here read-only
// until the next sign-in, removing them takes it off this browser; both through the account menu and the account
// page.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { TestServer } from '../../tests/server/index.mjs';
import type { Session } from './support/browser';
import { pageEditor } from './support/app';
import { account, harnessTab, keepSidebarOpen, link, openSyncedSite, serverWorkspace } from './support/server-site';

const EMAIL = 'ada@example.test';
const PASSWORD = 'long-enough-pw';
let server: TestServer;
let device: Session;

beforeAll(async () => {
  ({ server, device } = await openSyncedSite());
});
afterAll(async () => {
  await device?.close();
  await server?.close();
});

const signedOutControls = (page: Page) => page.locator('[title="Sign in again to edit"]').count();
const signOutDialog = (page: Page) => page.locator('[data-dialog="sign-out"]');

describe('signing out of a synced workspace', () => {
  let page: Page;
  let workspaceId: string;
  let pagePath: string;

  it('keeps the notes read-only on this browser after a sign-out from the account menu', async () => {
    page = await device.context.newPage();
    const tab = await harnessTab(device, server.url);
    const userId = await account(tab, '/api/v1/auth/sign-up/email', { name: 'Ada', email: EMAIL, password: PASSWORD });
    await tab.close();
    ({ workspaceId, pagePath } = await serverWorkspace(page, server.url));
    await link(device, server.url, workspaceId, userId);
    await page.reload();
    await pageEditor(page).waitFor({ timeout: 30000 });
    await pageEditor(page).click();
    await page.keyboard.press('Control+End');
    await page.keyboard.type(' Written before signing out.');
    const pageName = `ws:${workspaceId}:page:${pagePath.split('/').pop()}`;
    const serverText = () => {
      const doc = server.sync.doc(pageName) as { getXmlFragment(name: string): { toString(): string } } | null;
      return doc ? doc.getXmlFragment('content').toString() : '';
    };
    await expect.poll(serverText, { timeout: 30000 }).toContain('Written before signing out.');

    await keepSidebarOpen(page);
    await page.getByRole('button', { name: 'Ada' }).click();
    await page.getByRole('menuitem', { name: 'Sign out' }).click();
    const dialog = signOutDialog(page);
    await dialog.waitFor();
    expect(await dialog.locator('h2').textContent()).toBe('Sign out?');
    expect(await dialog.locator('legend').textContent()).toBe('Notes from this account on this browser');
    await dialog.getByLabel('Keep them for offline use').check();
    await dialog.getByRole('button', { name: 'Sign out', exact: true }).click();
    await dialog.waitFor({ state: 'detached', timeout: 30000 });
    await page.waitForSelector('[data-screen="sign-in"]', { timeout: 30000 });

    await page.goto(server.url + pagePath);
    await pageEditor(page).waitFor({ timeout: 30000 });
    await expect.poll(() => signedOutControls(page), { timeout: 30000 }).toBeGreaterThan(0);
    expect(await pageEditor(page).textContent()).toContain('Written before signing out.');
    await pageEditor(page).click();
    await page.keyboard.press('Control+End');
    await page.keyboard.type(' Typed while signed out.');
    await page.reload();
    await pageEditor(page).waitFor({ timeout: 30000 });
    expect(await pageEditor(page).textContent()).not.toContain('Typed while signed out.');
  });

  it('signs in again and edits the same workspace', async () => {
    await page.goto(server.url + '/sign-in');
    await page.getByLabel('Email').fill(EMAIL);
    await page.getByLabel('Password').fill(PASSWORD);
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
    // The landing opens the workspace again once the account's workspaces are in step.
    await page.waitForURL((url) => url.pathname.startsWith(`/w/${workspaceId}`), { timeout: 30000 });
    // The start after signing in brings the account's workspaces in step, which lifts the sign-out's mark.
    await page.goto(server.url + pagePath);
    await pageEditor(page).waitFor({ timeout: 30000 });
    expect(await signedOutControls(page)).toBe(0);
    await pageEditor(page).click();
    await page.keyboard.press('Control+End');
    await page.keyboard.type(' And after.');
    await expect.poll(() => pageEditor(page).textContent(), { timeout: 10000 }).toContain('And after.');
  });

  it('removes the notes from this browser when signing out from the account page', async () => {
    await page.goto(server.url + `/w/${workspaceId}/settings/account`);
    const row = page.locator('[data-row="sign-out"]');
    await row.waitFor({ timeout: 30000 });
    await row.getByRole('button', { name: 'Sign out', exact: true }).click();
    const dialog = signOutDialog(page);
    await dialog.waitFor();
    expect(await dialog.getByLabel("Remove this account's notes from this browser").isChecked()).toBe(true);
    await dialog.getByRole('button', { name: 'Sign out', exact: true }).click();
    await dialog.waitFor({ state: 'detached', timeout: 30000 });
    await page.waitForSelector('[data-screen="sign-in"]', { timeout: 30000 });
    await page.goto(server.url + pagePath);
    await page.waitForSelector('[data-screen="workspace-missing"]', { timeout: 30000 });
  });
});
