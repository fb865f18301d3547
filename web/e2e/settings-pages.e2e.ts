// The settings in Chromium against the test server: the navigation of a signed-in member of a synced workspace,
// an old address, the theme, the third-party notices of the build, and an API token created and revoked.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { TestServer } from '../../tests/server/index.mjs';
import type { Session } from './support/browser';
import { pageEditor } from './support/app';
import { account, harnessTab, link, openSyncedSite, serverWorkspace } from './support/server-site';

let server: TestServer;
let device: Session;
let page: Page;
let base: string;

beforeAll(async () => {
  ({ server, device } = await openSyncedSite());
  page = await device.context.newPage();
  const tab = await harnessTab(device, server.url);
  const userId = await account(tab, '/api/v1/auth/sign-up/email', { name: 'Ada', email: 'ada@example.test', password: 'long-enough-pw' });
  await tab.close();
  const { workspaceId } = await serverWorkspace(page, server.url);
  await link(device, server.url, workspaceId, userId);
  await page.reload();
  await pageEditor(page).waitFor({ timeout: 30000 });
  base = `${server.url}/w/${workspaceId}/settings`;
});
afterAll(async () => {
  await device?.close();
  await server?.close();
});

const nav = () => page.getByRole('navigation', { name: 'Settings' });
const title = () => page.locator('header h1');

describe('the settings pages', () => {
  it('opens the first page that applies and lists the pages of a synced workspace by group', async () => {
    await page.goto(base);
    await page.waitForURL(base + '/account', { timeout: 30000 });
    await expect.poll(() => title().textContent(), { timeout: 30000 }).toBe('My account');
    expect(await nav().locator('[data-group] > p').allTextContents()).toEqual(['Account', 'Workspace', 'AI & agents', 'App']);
    expect(await nav().locator('a').allTextContents()).toEqual([
      'My account',
      'General',
      'Members',
      'Sync',
      'Import & export',
      'AI',
      'API & agents',
      'Activity',
      'Appearance',
      'Shortcuts',
      'Storage',
      'About',
    ]);
  });

  it('walks the pages from the navigation', async () => {
    for (const [label, path] of [
      ['General', 'general'],
      ['Activity', 'activity'],
      ['Storage', 'storage'],
      ['Appearance', 'appearance'],
    ]) {
      await nav().getByRole('link', { name: label, exact: true }).click();
      await page.waitForURL(`${base}/${path}`);
      await expect.poll(() => title().textContent()).toBe(label);
      expect(await nav().locator('[aria-current="page"]').textContent()).toBe(label);
    }
    await page.getByRole('group', { name: 'Theme' }).getByRole('button', { name: 'Dark' }).click();
    await expect.poll(() => page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(true);
    await page.getByRole('group', { name: 'Theme' }).getByRole('button', { name: 'Light' }).click();
    await expect.poll(() => page.evaluate(() => localStorage.getItem('quillbranch-theme'))).toBe('light');
  });

  it('carries the old files address over to the Storage page', async () => {
    await page.goto(base + '#files');
    await page.waitForURL(base + '/storage', { timeout: 30000 });
    await page.locator('[data-row="Search index"]').waitFor();
  });

  it("shows the build's third-party notices", async () => {
    await page.goto(base + '/about');
    await page.locator('[data-row="Third-party notices"]').getByRole('button', { name: 'View' }).click();
    const notices = page.locator('[data-notices]');
    await expect.poll(() => notices.textContent(), { timeout: 30000 }).toContain('@tanstack/react-router');
    expect(await notices.textContent()).toContain('License: MIT');
    await page.keyboard.press('Escape');
  });

  it('creates an API token, shows it once, and revokes it', async () => {
    await page.goto(base + '/api');
    await page.getByText('No tokens yet').waitFor({ timeout: 30000 });
    await page.getByRole('button', { name: 'Create token' }).click();
    const dialog = page.locator('[data-dialog="create-token"]');
    await dialog.getByPlaceholder('Claude Code CLI').fill('Laptop CLI');
    await dialog.getByRole('button', { name: 'Create token' }).click();
    await dialog.getByText('Copy your token now').waitFor({ timeout: 30000 });
    const token = (await dialog.locator('[data-token]').textContent())!;
    expect(token).toMatch(/^nvt_/);
    expect(await dialog.getByRole('tab').allTextContents()).toEqual(['CLI', 'MCP', 'Capture cURL']);
    expect(await dialog.getByRole('tabpanel').textContent()).toContain(`--token ${token}`);
    await dialog.getByRole('button', { name: 'Done' }).click();

    const row = page.locator('[data-token-row]');
    await row.waitFor();
    expect(await row.textContent()).toContain('Laptop CLI');
    expect(await row.textContent()).not.toContain(token);
    await row.getByRole('button', { name: 'Revoke Laptop CLI' }).click();
    await page.getByRole('dialog').getByRole('button', { name: 'Revoke', exact: true }).click();
    await page.getByText('No tokens yet').waitFor({ timeout: 30000 });
    expect(server.state.apiTokens).toEqual([]);
  });
});
