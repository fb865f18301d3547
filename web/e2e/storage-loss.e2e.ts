import { afterEach, beforeEach, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openBrowser, type Session } from './support/browser';

let session: Session;
beforeEach(async () => {
  session = await openBrowser();
});
afterEach(() => session.close());

async function waitForScreen(page: Page, screen: string) {
  await page.waitForSelector(`[data-screen="${screen}"]`, { timeout: 30000 });
}

async function firstWorkspace(): Promise<Page> {
  const page = await session.context.newPage();
  await page.goto(inject('baseUrl') + '/');
  await waitForScreen(page, 'setup');
  await page.getByRole('button', { name: 'Create workspace' }).click();
  await waitForScreen(page, 'page');
  return page;
}

/** What a browser clearing the site's storage looks like to a running tab: the store's id file is gone. */
async function deleteStoreUnder(page: Page) {
  await page.evaluate(async () => (await navigator.storage.getDirectory()).removeEntry('.quillbranch-store-id'));
  await page.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
}

describe('storage loss in Chromium', () => {
  it('offers a backup of the open workspace when the store is deleted under the tab', async () => {
    const page = await firstWorkspace();
    await deleteStoreUnder(page);
    const dialog = page.getByRole('dialog', { name: "Your browser deleted this site's storage" });
    await dialog.waitFor({ timeout: 30000 });
    // The dialog cannot be dismissed.
    await page.keyboard.press('Escape');
    await expect(dialog.count()).resolves.toBe(1);
    const [download] = await Promise.all([page.waitForEvent('download'), dialog.getByRole('button', { name: 'Download backup' }).click()]);
    expect(download.suggestedFilename()).toMatch(/\.zqbackup$/);
    await dialog.getByText('Download started').waitFor();
    await dialog.getByRole('button', { name: 'Download again' }).waitFor();
  });

  it('tells the next start that the notes are gone until Dismiss confirms the new store', async () => {
    const page = await firstWorkspace();
    const storeId = await page.evaluate(() => localStorage.getItem('qb:store'));
    expect(storeId).toMatch(/^[0-9a-f]{32}$/);
    // The marker still names a store that no longer exists here.
    await page.evaluate(() => localStorage.setItem('qb:store', 'f'.repeat(32)));
    await page.reload();
    const notice = page.getByText('The notes saved in this browser are gone.', { exact: false });
    await notice.waitFor({ timeout: 30000 });
    await page.getByRole('button', { name: 'Dismiss' }).click();
    await expect(notice.count()).resolves.toBe(0);
    await expect(page.evaluate(() => localStorage.getItem('qb:store'))).resolves.toBe(storeId);
  });
});
