import { createHash } from 'node:crypto';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { firstStart, gif, newPage, pageEditor, pasteImages, row, tree } from './support/app';
import { openBrowser, type Session } from './support/browser';
import { queryStore } from './support/tab-channel';

let session: Session;
beforeEach(async () => {
  session = await openBrowser();
});
afterEach(() => session.close());

const trashList = (page: Page) => page.getByRole('list', { name: 'Trash' });

async function folderWithPage(page: Page) {
  await page.getByRole('button', { name: 'New folder' }).click();
  const name = tree(page).getByRole('textbox', { name: 'Rename' });
  await name.waitFor();
  await name.fill('Work');
  await page.keyboard.press('Enter');
  await row(page, 'Work').hover();
  await page.getByRole('button', { name: 'New page in Work' }).click();
  await row(page, 'Untitled').waitFor();
  await row(page, 'Untitled').focus();
  await page.keyboard.press('F2');
  await tree(page).getByRole('textbox', { name: 'Rename' }).fill('Alpha');
  await page.keyboard.press('Enter');
  await row(page, 'Alpha').waitFor();
}

async function trashFromMenu(page: Page, name: string) {
  await row(page, name).click({ button: 'right' });
  await page.getByRole('menu').getByRole('menuitem', { name: 'Move to trash' }).click();
  await expect.poll(() => row(page, name).count()).toBe(0);
}

const sha256 = (bytes: Buffer) => createHash('sha256').update(bytes).digest('hex');

describe('the trash in Chromium', () => {
  it('restores a trashed page from the trash screen back into its folder', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    await folderWithPage(page);
    await trashFromMenu(page, 'Alpha');

    await page.getByRole('link', { name: 'Trash' }).click();
    const entry = trashList(page).getByRole('listitem', { name: 'Alpha' });
    await entry.waitFor();
    await expect(entry.textContent()).resolves.toContain('From Work · Trashed');
    await page.getByLabel('Search the trash').fill('zzz');
    await expect.poll(() => entry.count()).toBe(0);
    await page.getByLabel('Search the trash').fill('alp');
    await entry.getByRole('button', { name: 'Restore' }).click();
    await page.getByText('The trash is empty.').waitFor();
    const names = await tree(page).getByRole('treeitem').evaluateAll((rows) => rows.map((r) => r.getAttribute('aria-label')));
    expect(names[names.indexOf('Work') + 1]).toBe('Alpha');
  });

  it('shows a trashed page opened by its address with its banner, and Restore brings it back', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    await newPage(page, 'New page', 'Gone');
    const address = page.url();
    await trashFromMenu(page, 'Gone');
    await page.goto(address);
    const banner = page.locator('[data-trash-banner]');
    await banner.getByText('This page is in the trash').waitFor();
    // The banner holds what can be done with it: no page actions meanwhile.
    expect(await page.getByRole('button', { name: 'Page actions' }).count()).toBe(0);
    await banner.getByRole('button', { name: 'Restore' }).click();
    await expect.poll(() => banner.count()).toBe(0);
    await row(page, 'Gone').waitFor();
    await page.getByRole('button', { name: 'Page actions' }).waitFor();
  });

  it('deletes a page forever after a confirmation, and it stays gone after a reload', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    await newPage(page, 'New page', 'Doomed');
    await newPage(page, 'New page', 'Kept');
    await trashFromMenu(page, 'Doomed');
    await trashFromMenu(page, 'Kept');
    await page.getByRole('link', { name: 'Trash' }).click();
    const doomed = trashList(page).getByRole('listitem', { name: 'Doomed' });
    await doomed.getByRole('button', { name: 'Delete forever' }).click();
    const dialog = page.getByRole('dialog', { name: 'Delete “Doomed” forever?' });
    await dialog.getByRole('button', { name: 'Delete forever' }).click();
    await expect.poll(() => doomed.count()).toBe(0);
    await page.reload();
    await trashList(page).getByRole('listitem', { name: 'Kept' }).waitFor();
    expect(await trashList(page).getByRole('listitem', { name: 'Doomed' }).count()).toBe(0);

    await page.getByRole('button', { name: 'Empty trash' }).click();
    await page.getByRole('dialog', { name: 'Empty the trash?' }).getByRole('button', { name: 'Empty trash' }).click();
    await page.getByText("Trash emptied. This can't be undone.").waitFor();
    await page.getByText('The trash is empty.').waitFor();
  });

  it('deletes a page’s own image blob forever and keeps one another page shows too', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    const own = gif(1);
    const shared = gif(2);
    await newPage(page, 'New page', 'Doomed');
    await pasteImages(page, [own, shared]);
    await newPage(page, 'New page', 'Kept');
    await pasteImages(page, [shared]);
    const stored = async () => ({
      own: await queryStore<boolean>(page, 'hasBlob', [sha256(own)]),
      shared: await queryStore<boolean>(page, 'hasBlob', [sha256(shared)]),
    });
    expect(await stored()).toEqual({ own: true, shared: true });
    // Both pages' edits stored before one of them goes.
    await page.reload();
    await row(page, 'Doomed').waitFor();

    await trashFromMenu(page, 'Doomed');
    await page.getByRole('link', { name: 'Trash' }).click();
    await trashList(page).getByRole('listitem', { name: 'Doomed' }).getByRole('button', { name: 'Delete forever' }).click();
    await page.getByRole('dialog', { name: 'Delete “Doomed” forever?' }).getByRole('button', { name: 'Delete forever' }).click();
    await page.getByText('The trash is empty.').waitFor();
    // The blobs are freed just after the page leaves the index.
    await expect.poll(stored).toEqual({ own: false, shared: true });
    await page.reload();
    await page.getByText('The trash is empty.').waitFor();
    expect(await stored()).toEqual({ own: false, shared: true });
    await row(page, 'Kept').click();
    await expect.poll(() => pageEditor(page).locator('[data-content-type="image"]').count()).toBe(1);
  });
});
