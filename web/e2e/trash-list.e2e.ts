import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { harnessModule, openBrowser, openHarness, type Session } from './support/browser';

const h = harnessModule('trash');

let session: Session;
beforeAll(async () => {
  session = await openBrowser();
});
afterAll(() => session.close());

const list = (page: Page) => page.getByRole('list', { name: 'Trash' });
const drawn = (page: Page) => list(page).getByRole('listitem').evaluateAll((items) => items.map((item) => item.getAttribute('aria-label')));

describe('a long trash in Chromium', () => {
  it('draws the rows in view, reaches the last by scrolling and keeps the focused row while tabbing on', async () => {
    const page = await openHarness(session.context, inject('harnessUrl'));
    await h(page, 'showTrash', 2000);
    const first = await drawn(page);
    // Newest first: page 1999 went last.
    expect(first[0]).toBe('Page 1999');
    expect(first.length).toBeLessThan(100);
    expect(await list(page).getByRole('listitem').first().getAttribute('aria-setsize')).toBe('2000');

    await list(page).getByRole('listitem', { name: 'Page 1999' }).getByRole('button', { name: 'Restore' }).focus();
    for (let i = 0; i < 60; i++) await page.keyboard.press('Tab');
    // Two buttons a row: the focus is on the 31st row's "Restore", scrolled into view and drawn.
    const focused = await page.evaluate(() => document.activeElement?.closest('li')?.getAttribute('aria-label'));
    expect(focused).toBe('Page 1969');
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('Restore');

    await page.locator('.overflow-y-auto').first().evaluate((scroller) => (scroller.scrollTop = scroller.scrollHeight));
    await expect.poll(() => drawn(page)).toContain('Page 0');
    const last = list(page).getByRole('listitem', { name: 'Page 0' });
    expect(await last.getAttribute('aria-posinset')).toBe('2000');
    // The focused row, now far above the view, is still drawn.
    expect(await drawn(page)).toContain('Page 1969');
  });
});
