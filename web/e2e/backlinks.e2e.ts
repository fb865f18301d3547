import { afterEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { firstStart, newPage, pageEditor, row } from './support/app';
import { openBrowser, type Session } from './support/browser';

// The backlinks panel of the real application: a page that another links to lists it under "Linked from", a plain
// mention of its title shows under "Unlinked mentions", and "Link" turns that mention into a link in the other page.

let session: Session | null = null;
afterEach(async () => {
  await session?.close();
  session = null;
});

/** "Journal notes" links "Travel plans" in one line and names it in plain text in the next. */
async function linkedWorkspace(page: Page) {
  await firstStart(page);
  await newPage(page, 'New page', 'Travel plans');
  await newPage(page, 'New page', 'Journal notes');
  await pageEditor(page).click();
  await page.keyboard.type('[[trav');
  await page.getByRole('listbox', { name: 'Link to a page' }).getByRole('option', { name: /Travel plans/ }).click();
  await expect.poll(() => pageEditor(page).locator('.page-mention').textContent()).toContain('Travel plans');
  await page.keyboard.press('End');
  await page.keyboard.press('Enter');
  await page.keyboard.type('booked the travel plans today');
}

const panel = (page: Page) => page.locator('[data-backlinks]');

describe('the backlinks panel in Chromium', () => {
  it('lists the linking page, and links a plain mention from it with one click', async () => {
    session = await openBrowser();
    const page = await session.context.newPage();
    await linkedWorkspace(page);
    await row(page, 'Travel plans').click();
    await expect.poll(() => page.locator('[data-page-title]').textContent()).toBe('Travel plans');

    const linkedFrom = panel(page).getByRole('button', { name: /^Linked from/ });
    await expect.poll(() => linkedFrom.textContent(), { timeout: 20000 }).toBe('Linked from1');
    expect(await panel(page).locator('[data-source] a').first().textContent()).toBe('Journal notes');

    await panel(page).getByRole('button', { name: /^Unlinked mentions/ }).click();
    const hit = panel(page).locator('[data-mention]');
    await expect.poll(() => hit.count(), { timeout: 20000 }).toBe(1);
    expect((await hit.locator('b').allTextContents()).join(' ')).toBe('travel plans');
    await hit.getByRole('button', { name: 'Link' }).click();
    await page.getByText('Linked in Journal notes').waitFor();
    await expect.poll(() => linkedFrom.textContent(), { timeout: 20000 }).toBe('Linked from2');
    await expect.poll(() => hit.count()).toBe(0);

    // The line opens the linking page at its block.
    await panel(page).locator('[data-line]').first().click();
    await expect.poll(() => page.locator('[data-page-title]').textContent()).toBe('Journal notes');
    expect(new URL(page.url()).hash).toMatch(/^#block-/);
    await expect.poll(() => pageEditor(page).locator('.page-mention').count()).toBe(2);
  });
});
