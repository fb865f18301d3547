import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { firstStart, newPage, pageEditor, row } from './support/app';
import { openBrowser, type Session } from './support/browser';

// The command palette in the real application: Ctrl+K over a page, a page found by title and opened with Enter,
// a block found by its text and opened at its anchor, an action run from the list, and Escape closing it.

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
  it('finds pages by title and blocks by text and opens them, runs actions and closes with Escape', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    await newPage(page, 'New page', 'Garden plan');
    await pageEditor(page).click();
    await page.keyboard.type('Build the tool shed before spring');
    await expect.poll(() => pageEditor(page).textContent()).toContain('before spring');
    await newPage(page, 'New page', 'Reading list');

    await openPalette(page, 'garden');
    await expect.poll(() => options(page).first().textContent()).toContain('Garden plan');
    await page.keyboard.press('Enter');
    await expect.poll(() => title(page)).toBe('Garden plan');
    expect(await palette(page).count()).toBe(0);

    // A block hit opens the page at the block. The store indexes the text behind the edits: until it has, each
    // settled answer is asked for again.
    await row(page, 'Reading list').click();
    await expect.poll(() => title(page)).toBe('Reading list');
    await openPalette(page, 'spring');
    const hit = options(page).filter({ hasText: 'before spring' });
    await expect
      .poll(
        async () => {
          const found = await hit.count();
          if (found === 0 && (await palette(page).locator('[aria-busy="true"]').count()) === 0) {
            await page.keyboard.press('Backspace');
            await page.keyboard.type('g');
          }
          return found;
        },
        { timeout: 30000, interval: 500 },
      )
      .toBe(1);
    await hit.click();
    await expect.poll(() => new URL(page.url()).hash).toMatch(/^#block-/);
    await expect.poll(() => title(page)).toBe('Garden plan');

    await openPalette(page, 'open trash');
    await page.keyboard.press('Enter');
    await page.waitForSelector('[data-screen="trash"]');

    await openPalette(page, 'nothing like this');
    await expect.poll(() => palette(page).textContent()).toContain('No results for “nothing like this”');
    await page.keyboard.press('Escape');
    await expect.poll(() => palette(page).count()).toBe(0);
  });
});
