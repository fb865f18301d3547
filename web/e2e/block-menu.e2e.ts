import { afterEach, beforeEach, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { firstStart, newPage, pageEditor, row } from './support/app';
import { harnessModule, openBrowser, openHarness, type Session } from './support/browser';

// The block menu for a run of selected blocks (harness module web/e2e/harness/modules/menus.ts), and "Move to…"
// on the real application, where the workspace writes the blocks into the other page.

const h = harnessModule('menus');

let session: Session;
beforeEach(async () => {
  session = await openBrowser();
});
afterEach(() => session.close());

const THREE_COLUMNS = [
  'columnList: ',
  '  column: ',
  '    paragraph: Alpha',
  '  column: ',
  '    paragraph: Bravo',
  '  column: ',
  '    paragraph: Charlie',
];

const TWICE = ['Alpha', 'Bravo', 'Charlie', 'Alpha', 'Bravo', 'Charlie'].map((text) => 'paragraph: ' + text);

/** How many blocks show the look of a selected block, whether one mark stands on each or one on their group. */
const drawnSelected = (page: Page): Promise<number> =>
  page.evaluate(
    () => [...document.querySelectorAll('.page-editor [data-content-type]')].filter((block) => getComputedStyle(block).backgroundColor === 'rgba(59, 130, 246, 0.18)').length,
  );

/** Mounts the three paragraphs and selects all three blocks from the first one. */
async function threeSelected(): Promise<Page> {
  const page = await openHarness(session.context, inject('harnessUrl'));
  await h(page, 'mount', 'paragraphs');
  await page.locator('.page-editor [data-content-type]', { hasText: 'Alpha' }).click();
  await page.keyboard.press('Escape');
  await page.keyboard.press('Shift+ArrowDown');
  await page.keyboard.press('Shift+ArrowDown');
  await expect.poll(() => drawnSelected(page)).toBe(3);
  return page;
}

describe('the block menu of selected blocks', () => {
  it('turns three selected blocks into three columns from the grip, offering only that count', async () => {
    const page = await threeSelected();
    await page.locator('.page-editor [data-content-type]', { hasText: 'Bravo' }).hover();
    await page.getByRole('button', { name: 'Drag to move, click for the menu' }).click();
    await page.getByRole('menuitem', { name: 'Turn into' }).click();
    const columnEntries = page.locator('.block-menu [role="menuitem"]', { hasText: 'columns' });
    expect(await columnEntries.allTextContents()).toEqual(['3 columns']);
    await page.getByRole('menuitem', { name: '3 columns' }).click();
    await expect.poll(() => h(page, 'outline')).toEqual(THREE_COLUMNS);
  });

  it('duplicates all the selected blocks with Mod-D in the editor', async () => {
    const page = await threeSelected();
    await page.keyboard.press('Control+d');
    await expect.poll(() => h(page, 'outline')).toEqual(TWICE);
  });

  it('opens with Mod-/, walks its items with the arrows, runs one with Enter and closes with Escape', async () => {
    const page = await threeSelected();
    const menu = page.locator('.block-menu');
    await page.keyboard.press('Control+/');
    await menu.waitFor({ state: 'visible' });
    await page.keyboard.press('Escape');
    await menu.waitFor({ state: 'hidden' });
    await page.keyboard.press('Control+/');
    await menu.waitFor({ state: 'visible' });
    // Turn into, Color, Duplicate: Enter on the third duplicates the three blocks after themselves.
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Duplicate');
    await page.keyboard.press('Enter');
    await menu.waitFor({ state: 'hidden' });
    await expect.poll(() => h(page, 'outline')).toEqual(TWICE);
  });
});

const editor = pageEditor;

describe('"Move to…" in the application', () => {
  it('moves a block to the page chosen in the chooser, which then shows it', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    await newPage(page, 'New page', 'Travel plans');
    await newPage(page, 'New page', 'Journal notes');
    await editor(page).waitFor();
    await editor(page).click();
    await page.keyboard.type('Pack the bags');
    await page.keyboard.press('Enter');
    await page.keyboard.type('Stays here');

    await editor(page).locator('[data-content-type]', { hasText: 'Pack the bags' }).hover();
    await page.getByRole('button', { name: 'Drag to move, click for the menu' }).click();
    await page.getByRole('menuitem', { name: 'Move to…' }).click();
    await page.getByRole('textbox', { name: 'Move to…' }).fill('trav');
    const chooser = page.getByRole('listbox', { name: 'Pages' });
    await chooser.getByRole('option', { name: /Travel plans/ }).waitFor();
    // The open page is not offered.
    expect(await chooser.getByRole('option', { name: /Journal notes/ }).count()).toBe(0);
    await page.keyboard.press('Enter');
    await page.getByText('Moved to “Travel plans”').waitFor();
    await expect.poll(() => editor(page).textContent()).toBe('Stays here');

    await row(page, 'Travel plans').click();
    await expect.poll(() => page.locator('[data-page-title]').textContent()).toBe('Travel plans');
    await expect.poll(() => editor(page).textContent()).toBe('Pack the bags');
  });
});
