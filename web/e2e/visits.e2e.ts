import { afterEach, beforeEach, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { firstStart, newPage, pageEditor, row } from './support/app';
import { openBrowser, type Session } from './support/browser';

// What opening pages leaves behind in the real application: the next start opens the page last opened, an empty
// "[[" lists the recently opened pages first, and opening a page by its address opens its folder in the sidebar.
// The page address of a folder forwards to the folder's view, one that names nothing is not found, and a journal
// day opened by its address is made only once something is typed into it.

let session: Session;
beforeEach(async () => {
  session = await openBrowser();
});
afterEach(() => session.close());

const title = (page: Page) => page.locator('[data-page-title]').textContent();

describe('visits to pages in Chromium', () => {
  it('reopens the last page on the next start, lists recent pages first and opens the folder of a page opened by address', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    await row(page, 'Inbox').hover();
    await newPage(page, 'New page in Inbox', 'Filed away');
    const filed = new URL(page.url()).pathname;
    await newPage(page, 'New page', 'Alpha');
    await newPage(page, 'New page', 'Bravo');

    // Alpha, then Bravo: an empty "[[" on Bravo lists Alpha first.
    await row(page, 'Alpha').click();
    await expect.poll(() => title(page)).toBe('Alpha');
    await row(page, 'Bravo').click();
    await expect.poll(() => title(page)).toBe('Bravo');
    await pageEditor(page).click();
    await page.keyboard.type('[[');
    const menu = page.getByRole('listbox', { name: 'Link to a page' });
    await expect.poll(() => menu.getByRole('option').first().textContent()).toContain('Alpha');
    await page.keyboard.press('Escape');

    // The next start comes back to Bravo.
    await page.goto(inject('baseUrl') + '/');
    await page.waitForSelector('[data-screen="page"]', { timeout: 30000 });
    await expect.poll(() => title(page)).toBe('Bravo');

    // With the Inbox closed, opening the filed page by its address opens the Inbox again.
    const inbox = row(page, 'Inbox');
    if ((await inbox.getAttribute('aria-expanded')) === 'true') await inbox.getByRole('button', { name: 'Collapse' }).click();
    await expect.poll(() => inbox.getAttribute('aria-expanded')).toBe('false');
    await page.goto(inject('baseUrl') + filed);
    await expect.poll(() => title(page)).toBe('Filed away');
    await expect.poll(() => row(page, 'Inbox').getAttribute('aria-expanded')).toBe('true');
    await row(page, 'Filed away').waitFor();
  });

  it("names the page's place in the breadcrumb, forwards a folder's page address to its view, finds no page that is not there and makes a journal day on typing", async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    await row(page, 'Inbox').hover();
    await newPage(page, 'New page in Inbox', 'Filed away');
    const base = new URL(page.url()).pathname.replace(/\/p\/[^/]+$/, '');
    const crumbs = page.getByRole('navigation', { name: 'Breadcrumb' });
    await expect.poll(() => crumbs.locator('[aria-current="page"]').textContent()).toBe('Filed away');

    await crumbs.getByRole('link', { name: 'Inbox' }).click();
    await expect.poll(() => new URL(page.url()).searchParams.get('folder')).toBeTruthy();
    const folderId = new URL(page.url()).searchParams.get('folder')!;

    await page.goto(inject('baseUrl') + base + '/p/' + folderId);
    await expect.poll(() => new URL(page.url()).pathname.replace(/\/$/, ''), { timeout: 30000 }).toBe(base);
    expect(new URL(page.url()).searchParams.get('folder')).toBe(folderId);
    // The forwarding address replaced itself: two steps back are the folder view, then the page.
    await page.goBack();
    await expect.poll(() => new URL(page.url()).searchParams.get('folder'), { timeout: 30000 }).toBe(folderId);
    await page.goBack();
    await expect.poll(() => title(page), { timeout: 30000 }).toBe('Filed away');

    await page.goto(inject('baseUrl') + base + '/p/no-such-page');
    await page.waitForSelector('[data-screen="not-found"]', { timeout: 30000 });
    // Inside the workspace's frame: the sidebar stays.
    await row(page, 'Filed away').waitFor();

    // A journal day opened by its address is only made once something is typed into it.
    await page.goto(inject('baseUrl') + base + '/p/jrnl-2031-05-04-00000');
    await pageEditor(page).waitFor({ timeout: 30000 });
    expect(await crumbs.locator('[aria-current="page"]').textContent()).toBe('Journal');
    await pageEditor(page).click();
    await page.keyboard.type('x');
    await expect.poll(() => crumbs.locator('[aria-current="page"]').textContent()).toMatch(/2031/);
  });
});
