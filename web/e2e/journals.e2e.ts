import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { firstStart, pageEditor } from './support/app';
import { openBrowser, type Session } from './support/browser';

let session: Session;
beforeEach(async () => {
  session = await openBrowser();
});
afterEach(() => session.close());

const localDay = (date: Date) => `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, '0')}-${String(date.getDate()).padStart(2, '0')}`;

describe('the journals screen in Chromium', () => {
  it('starts today’s page, lists it with its first line, and opens another day from the calendar', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    await page.getByRole('link', { name: 'Journals' }).click();
    const screen = page.locator('[data-screen="journals"]');
    await screen.getByText('No entries yet. Press Today to start one.').waitFor();

    await page.getByRole('button', { name: 'Today', exact: true }).click();
    const today = localDay(await page.evaluate(() => new Date().toISOString()).then((iso) => new Date(iso)));
    await expect.poll(() => page.url()).toContain('/p/jrnl-' + today + '-00000');
    await pageEditor(page).click();
    await page.keyboard.type('Walked along the river');
    await page.getByRole('link', { name: 'Journals' }).click();
    const entry = screen.locator(`[data-entry="${today}"]`);
    await entry.waitFor();
    await expect.poll(() => entry.locator('[data-preview]').textContent()).toBe('Walked along the river');
    await expect.poll(() => screen.locator('.journal-day-with-entry').count()).toBe(1);

    // Another day of the shown month, one that has no page yet.
    const other = Number(today.slice(8)) === 1 ? 2 : 1;
    await screen.locator('.rdp-day button').filter({ hasText: new RegExp('^' + other + '$') }).first().click();
    await expect.poll(() => page.url()).toContain('/p/jrnl-' + today.slice(0, 8) + String(other).padStart(2, '0') + '-00000');
    await page.getByRole('link', { name: 'Journals' }).click();
    await expect.poll(() => screen.locator('[data-entry]').count()).toBe(2);
  });
});
