import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { firstStart, newPage } from './support/app';
import { openBrowser, type Session } from './support/browser';

// The command palette in the real application: Ctrl+K over a page, a page found by title and opened with Enter,
// an action run from the list, and Escape closing it.

let session: Session;
beforeEach(async () => {
  session = await openBrowser();
});
afterEach(() => session.close());

const title = (page: Page) => page.locator('[data-page-title]').textContent();
const palette = (page: Page) => page.getByRole('dialog', { name: 'Search' });
const options = (page: Page) => palette(page).getByRole('option');

async function openPalette(page: Page, query: string) {
  await page.keyboard.press('Control+KeyK');
  await palette(page).getByRole('combobox', { name: 'Search' }).waitFor();
  await page.keyboard.type(query);
}

describe('the command palette in Chromium', () => {
  it('finds a page by title, opens it with Enter, runs actions and closes with Escape', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    await newPage(page, 'New page', 'Garden plan');
    await newPage(page, 'New page', 'Reading list');

    await openPalette(page, 'garden');
    await expect.poll(() => options(page).first().textContent()).toContain('Garden plan');
    await page.keyboard.press('Enter');
    await expect.poll(() => title(page)).toBe('Garden plan');
    expect(await palette(page).count()).toBe(0);

    await openPalette(page, 'open trash');
    await page.keyboard.press('Enter');
    await page.waitForSelector('[data-screen="trash"]');

    await openPalette(page, 'nothing like this');
    await expect.poll(() => palette(page).textContent()).toContain('No results for “nothing like this”');
    await page.keyboard.press('Escape');
    await expect.poll(() => palette(page).count()).toBe(0);
  });
});
