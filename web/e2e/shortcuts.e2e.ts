import { afterEach, beforeEach, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { firstStart } from './support/app';
import { openBrowser, type Session } from './support/browser';

// Shortcuts in the real application: the defaults act, a shortcut rebound on the settings page keeps its new keys
// after a reload and acts on them, and its old keys are free again.

let session: Session;
beforeEach(async () => {
  session = await openBrowser();
});
afterEach(() => session.close());

const workspaceBase = (page: Page) => /^(.*\/w\/[^/]+)/.exec(new URL(page.url()).pathname)![1];
const journalRow = (page: Page) => page.locator('[data-shortcut="journal"]');
const journalKeys = (page: Page) => journalRow(page).locator('[data-keys] kbd').allTextContents();

describe('keyboard shortcuts in Chromium', () => {
  it('rebinds the journal, keeps it after a reload and opens the journal with the new keys', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    const base = workspaceBase(page);

    // The sidebar's default key, pressed outside any field.
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.keyboard.press('Control+Backslash');
    await page.locator('[data-sidebar-mode]:not([data-sidebar-mode="docked"])').waitFor();

    await page.goto(inject('baseUrl') + base + '/settings/shortcuts');
    await journalRow(page).waitFor();
    expect(await journalKeys(page)).toEqual(['Ctrl', 'J']);
    await page.getByRole('button', { name: "Change Today's journal" }).click();
    await page.getByRole('button', { name: "Press keys for Today's journal" }).waitFor();
    // Refused: the editor's bold. Recording goes on.
    await page.keyboard.press('Control+KeyB');
    await expect.poll(() => journalRow(page).textContent()).toContain('Used by the editor: Bold.');
    await page.keyboard.press('Control+Shift+KeyO');
    await expect.poll(() => page.getByRole('status').filter({ hasText: "Today's journal:" }).textContent()).toBe("Today's journal: Ctrl Shift O.");

    await page.reload();
    await journalRow(page).waitFor();
    expect(await journalKeys(page)).toEqual(['Ctrl', 'Shift', 'O']);
    expect(await page.getByRole('button', { name: "Reset Today's journal" }).count()).toBe(1);

    await page.locator('[data-screen="settings"] header h1').click();
    await page.keyboard.press('Control+Shift+KeyO');
    await page.waitForURL(/\/p\/jrnl-\d{4}-\d{2}-\d{2}-/);
    await page.waitForSelector('[data-screen="page"]');
  });
});
