import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { firstStart, newPage, pageEditor, renameRow, row } from './support/app';
import { openBrowser, type Session } from './support/browser';

// The page and mention menus of the real application, answered by the workspace: pages found with their path,
// mentions that follow renames in the sidebar, pages created from the menu, and links to blocks.

let session: Session;
beforeEach(async () => {
  session = await openBrowser();
  await session.context.grantPermissions(['clipboard-read', 'clipboard-write']);
});
afterEach(() => session.close());

const editor = pageEditor;

describe('the page menus of an open page in Chromium', () => {
  it('finds another page with its path, mentions it, follows its rename, offers days, creates pages and copies block links', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    await row(page, 'Inbox').hover();
    await newPage(page, 'New page in Inbox', 'Travel plans');
    await newPage(page, 'New page', 'Journal notes');
    await editor(page).waitFor();

    // "[[" and part of the other page's title: listed with the folder it sits in.
    await editor(page).click();
    await page.keyboard.type('[[trav');
    const pageMenu = page.getByRole('listbox', { name: 'Link to a page' });
    const found = pageMenu.getByRole('option', { name: /Travel plans/ });
    await found.waitFor();
    expect(await found.locator('.editor-menu-detail').textContent()).toBe('Inbox');
    await page.keyboard.press('Enter');
    const mention = editor(page).locator('.page-mention');
    await expect.poll(() => mention.textContent()).toContain('Travel plans');

    // Renaming the page in the sidebar renames the mention.
    await renameRow(page, 'Travel plans', 'Trip plans');
    await expect.poll(() => mention.textContent()).toContain('Trip plans');

    // "@tom" offers tomorrow.
    await editor(page).click();
    await page.keyboard.press('End');
    await page.keyboard.type('@tom');
    const mentionMenu = page.getByRole('listbox', { name: 'Mention a page or date' });
    await expect.poll(() => mentionMenu.getByRole('option').first().textContent()).toContain('Tomorrow');
    await page.keyboard.press('Escape');

    // The create entry makes the page, which the sidebar lists, and mentions it.
    await page.keyboard.press('Enter');
    await page.keyboard.type('[[Packing list');
    const create = pageMenu.getByRole('option', { name: 'Create page “Packing list”' });
    await create.waitFor();
    await create.click();
    await row(page, 'Packing list').waitFor();
    await expect.poll(() => editor(page).locator('.page-mention').allTextContents()).toEqual([
      expect.stringContaining('Trip plans'),
      expect.stringContaining('Packing list'),
    ]);

    // "Copy link to block" in the block menu copies the page's address, "#" and the block's id.
    const first = editor(page).locator('[data-node-type="blockContainer"]').first();
    await first.locator('[data-content-type]').first().hover();
    await page.getByRole('button', { name: 'Drag to move, click for the menu' }).click();
    await page.getByRole('menuitem', { name: 'Copy link to block' }).click();
    await page.getByText('Link copied').waitFor();
    const blockId = await first.getAttribute('data-id');
    expect(blockId).toMatch(/^[A-Za-z0-9_-]{21}$/);
    const url = new URL(page.url());
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(url.origin + url.pathname + '#' + blockId);
    expect(url.pathname).toMatch(/^\/w\/[^/]+\/p\/[^/]+$/);
  });
});
