import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { firstStart, newPage, pageEditor, row } from './support/app';
import { openBrowser, type Session } from './support/browser';

let session: Session;
beforeEach(async () => {
  session = await openBrowser();
});
afterEach(() => session.close());

const grid = (page: Page) => page.getByRole('grid');
const cellTexts = (page: Page, column: number) =>
  grid(page)
    .locator('[role="row"][data-row-id]')
    .evaluateAll((rows, at) => rows.map((r) => (r.querySelectorAll('[role="gridcell"]')[at] as HTMLElement | undefined)?.innerText.replace(/\s*Open$/, '').replace(/^📄/, '').trim()), column);

async function newDatabase(page: Page) {
  await page.getByRole('button', { name: 'New database', exact: true }).click();
  await page.locator('[data-screen="database"]').waitFor();
  await grid(page).waitFor();
  await row(page, 'Untitled').waitFor();
}

async function addProperty(page: Page, type: string) {
  await page.getByRole('button', { name: 'Add a property' }).click();
  await page.getByRole('menuitem', { name: type, exact: true }).click();
  const name = page.getByLabel('Property name');
  await name.waitFor();
  await page.getByRole('button', { name: 'Done', exact: true }).click();
}

describe('databases in Chromium', () => {
  it('a new database takes properties and rows typed from the keyboard, filters, sorts and groups them, and keeps them across a reload', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    await newDatabase(page);
    await addProperty(page, 'Number');

    // Five rows: the title typed, Tab to the number, typed, Enter.
    const titles = ['Pears', 'Apples', 'Figs', 'Kiwis', 'Dates'];
    const numbers = ['5', '1', '4', '2', '3'];
    for (let i = 0; i < titles.length; i++) {
      await page.getByRole('button', { name: 'New row' }).click();
      const field = grid(page).getByRole('textbox', { name: 'Name' });
      await field.waitFor();
      await page.keyboard.type(titles[i]);
      await page.keyboard.press('Tab');
      await page.keyboard.press('ArrowRight');
      await page.keyboard.type(numbers[i]);
      await page.keyboard.press('Enter');
      await expect.poll(() => cellTexts(page, 2)).toContain(numbers[i]);
    }
    await expect.poll(() => cellTexts(page, 0)).toEqual(titles);
    // Rows added on this screen stay listed whatever the filter; a reload starts without them.
    await page.reload();
    await grid(page).waitFor();

    // Sort by the number, ascending.
    await page.getByRole('button', { name: 'Sort', exact: true }).click();
    await page.getByRole('button', { name: 'Add sort' }).click();
    await page.getByLabel('Sort property').selectOption({ label: 'Number' });
    await page.keyboard.press('Escape');
    await expect.poll(() => cellTexts(page, 0)).toEqual(['Apples', 'Kiwis', 'Dates', 'Figs', 'Pears']);

    // Filter: titles containing "s" that are not "Figs".
    await page.getByRole('button', { name: 'Filter', exact: true }).click();
    await page.getByRole('button', { name: 'Add filter' }).click();
    await page.getByLabel('Filter operator').selectOption({ label: 'is not' });
    await page.getByLabel('Filter value').fill('figs');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Escape');
    await expect.poll(() => cellTexts(page, 0)).toEqual(['Apples', 'Kiwis', 'Dates', 'Pears']);

    // Group by a new Status property: every row in the no-status group.
    await addProperty(page, 'Status');
    await page.getByRole('button', { name: 'Group', exact: true }).click();
    await page.getByLabel('Group by').selectOption({ label: 'Status' });
    await page.keyboard.press('Escape');
    await grid(page).locator('[data-group]').first().waitFor();
    await expect(grid(page).locator('[data-group]').allInnerTexts()).resolves.toContain('▾\nNo Status\n4\n+');

    await page.reload();
    await grid(page).waitFor();
    await expect.poll(() => cellTexts(page, 0)).toEqual(['Apples', 'Kiwis', 'Dates', 'Pears']);
    await expect.poll(() => cellTexts(page, 2)).toEqual(['1', '2', '3', '5']);
    await expect.poll(() => grid(page).locator('[data-group]').count()).toBeGreaterThan(1);
  });

  it('a number cell that reads as no number stays open on Enter and keeps the old value when left', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    await newDatabase(page);
    await addProperty(page, 'Number');
    await page.getByRole('button', { name: 'New row' }).click();
    await grid(page).getByRole('textbox', { name: 'Name' }).waitFor();
    await page.keyboard.type('One');
    await page.keyboard.press('Tab');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.type('7');
    await page.keyboard.press('Enter');
    await expect.poll(() => cellTexts(page, 2)).toEqual(['7']);
    await page.keyboard.press('Enter');
    const field = grid(page).getByRole('textbox', { name: 'Number' });
    await field.fill('abc');
    await page.keyboard.press('Enter');
    await expect(field.getAttribute('aria-invalid')).resolves.toBe('true');
    await page.locator('h1').click();
    await page.getByText('That is not a number. The old value was kept.').waitFor();
    await expect.poll(() => cellTexts(page, 2)).toEqual(['7']);
  });

  it('a board added as a view moves a card to another lane by a drag, not by a 3 px nudge, and Ctrl+Z puts it back', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    await newDatabase(page);
    for (const title of ['Alpha', 'Beta']) {
      await page.getByRole('button', { name: 'New row' }).click();
      await grid(page).getByRole('textbox', { name: 'Name' }).waitFor();
      await page.keyboard.type(title);
      await page.keyboard.press('Enter');
    }
    await page.getByRole('button', { name: 'Add a view' }).click();
    await page.getByRole('menuitem', { name: 'Board' }).click();
    const lane = (name: string) => page.locator(`section[aria-label="${name}"]`);
    const cards = (name: string) => lane(name).locator('[data-card]').evaluateAll((list) => list.map((card) => card.getAttribute('aria-label')));
    await lane('No Status').waitFor();
    await expect.poll(() => cards('No Status')).toEqual(['Alpha', 'Beta']);

    const card = lane('No Status').locator('[data-card]').first();
    const box = (await card.boundingBox())!;
    const start = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.mouse.move(start.x + 3, start.y, { steps: 3 });
    await page.mouse.up();
    // No drag started: the press was a click, which opens the row in its panel; Escape closes it.
    const panel = page.getByRole('dialog', { name: 'Alpha' });
    await panel.waitFor();
    await expect(panel.getByLabel('Row title').inputValue()).resolves.toBe('Alpha');
    expect(page.url()).toContain('row=');
    await page.keyboard.press('Escape');
    await expect.poll(() => panel.count()).toBe(0);
    expect(page.url()).not.toContain('row=');
    await expect.poll(() => cards('No Status')).toEqual(['Alpha', 'Beta']);

    const target = (await lane('In progress').locator('[data-lane-body]').boundingBox())!;
    const from = (await lane('No Status').locator('[data-card]').first().boundingBox())!;
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + from.width / 2 + 10, from.y + from.height / 2, { steps: 4 });
    await page.mouse.move(target.x + target.width / 2, target.y + 20, { steps: 10 });
    await page.mouse.up();
    await expect.poll(() => cards('In progress')).toEqual(['Alpha']);
    await expect.poll(() => cards('No Status')).toEqual(['Beta']);

    await lane('In progress').locator('[data-card]').first().focus();
    await page.keyboard.press('Control+z');
    await expect.poll(() => cards('No Status')).toEqual(['Alpha', 'Beta']);
    await page.reload();
    await lane('No Status').waitFor();
    await expect.poll(() => cards('No Status')).toEqual(['Alpha', 'Beta']);
    await expect.poll(() => cards('In progress')).toEqual([]);
  });

  it('"/database" on a page puts an inline database under the page, whose rows stay across a reload', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    await newPage(page, 'New page', 'Plans');
    await pageEditor(page).click();
    await page.keyboard.type('/database');
    await page.getByRole('listbox', { name: 'Insert a block' }).waitFor({ state: 'visible' });
    await expect.poll(() => page.locator('.slash-menu [role="option"][aria-selected="true"]').textContent()).toContain('Database');
    await page.keyboard.press('Enter');
    const block = page.locator('[data-inline-database]');
    await block.getByRole('grid').waitFor();
    await block.getByRole('button', { name: 'New row' }).click();
    await block.getByRole('textbox', { name: 'Name' }).waitFor();
    await page.keyboard.type('Inline row');
    await page.keyboard.press('Enter');
    await expect.poll(() => cellTexts(page, 0)).toEqual(['Inline row']);
    // The database sits under the page in the sidebar.
    await row(page, 'Untitled').waitFor();
    await page.reload();
    await block.getByRole('grid').waitFor();
    await expect.poll(() => cellTexts(page, 0)).toEqual(['Inline row']);
  });

  it('turns a page table into a database from the block menu, and Ctrl+Z brings the table back', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    await newPage(page, 'New page', 'Stock');
    await pageEditor(page).click();
    await page.keyboard.type('/table');
    await page.getByRole('listbox', { name: 'Insert a block' }).waitFor({ state: 'visible' });
    await page.locator('.slash-menu [role="option"]').filter({ hasText: 'Rows and columns of text' }).click();
    for (const text of ['Fruit', 'Count', '', 'Pear', '3', '', 'Fig', '4']) {
      if (text) await page.keyboard.type(text);
      await page.keyboard.press('Tab');
    }
    const tableBlock = page.locator('.page-editor [data-content-type="table"]').first();
    await tableBlock.hover();
    await page.getByRole('button', { name: 'Drag to move, click for the menu' }).click();
    await page.getByRole('menuitem', { name: 'Turn into database' }).click();
    const block = page.locator('[data-inline-database]');
    await block.getByRole('grid').waitFor();
    await expect.poll(() => cellTexts(page, 0)).toEqual(['Fruit', 'Pear', 'Fig']);
    await expect.poll(() => cellTexts(page, 1)).toEqual(['Count', '3', '4']);
    await pageEditor(page).locator('[data-content-type="paragraph"]').last().click();
    await page.keyboard.press('Control+z');
    await tableBlock.waitFor();
    await expect(tableBlock.innerText()).resolves.toContain('Pear');
    await expect.poll(() => block.count()).toBe(0);
  });
});
