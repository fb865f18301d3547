import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { firstStart, newPage, pageEditor, row } from './support/app';
import { openBrowser, type Session } from './support/browser';
import { grid, newDatabase, rowTitles, typeRow } from './support/databases';

let session: Session;
beforeEach(async () => {
  session = await openBrowser();
});
afterEach(() => session.close());

const panel = (page: Page) => page.locator('[data-row-panel]');
/** "Add a property" in the open panel: a text property, its editor opened at once, given `text`. */
async function addTextProperty(page: Page, text: string): Promise<void> {
  await panel(page).getByRole('button', { name: 'Add a property' }).click();
  await page.getByRole('menuitem', { name: 'Text', exact: true }).click();
  await panel(page).locator('[data-row-property] textarea').waitFor();
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
  await expect.poll(() => panel(page).locator('[data-row-property]').last().innerText()).toContain(text);
}

const today = () => {
  const now = new Date();
  const pad = (value: number) => String(value).padStart(2, '0');
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
};

describe('database rows and templates in Chromium', () => {
  it('a default template gives new rows its title and page; an empty row takes a template; a reload keeps both', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    await newDatabase(page);
    await typeRow(page, 'Plain');

    await page.getByRole('button', { name: 'Row templates' }).click();
    await page.getByRole('button', { name: 'New template' }).click();
    await page.locator('[data-screen="database-template"]').waitFor();
    await page.getByRole('region', { name: 'Editing template' }).waitFor();
    await page.getByLabel('Template name').fill('Standup');
    await page.getByLabel('Default row title').fill('Standup {{date}}');
    await page.getByLabel('Template name').press('Enter');
    await page.keyboard.type('Agenda for {{date}}');
    await page.getByRole('switch').check();
    // The page content is written a moment after typing; the editor shows what it stored.
    await expect.poll(() => page.locator('[data-template-editor] .page-editor').innerText()).toContain('Agenda for');
    await page.getByRole('button', { name: 'Back to database' }).click();
    await grid(page).waitFor();

    // The default template makes the row: its title with the day, and its page copied.
    await page.getByRole('button', { name: 'New row', exact: true }).click();
    await page.keyboard.press('Escape');
    await expect.poll(() => rowTitles(page)).toContain('Standup ' + today());
    await page.reload();
    await grid(page).waitFor();
    const made = grid(page).locator('[role="row"][data-row-id]').filter({ hasText: 'Standup' });
    await made.getByRole('button', { name: 'Open row' }).click();
    await panel(page).waitFor();
    await expect.poll(() => panel(page).locator('.page-editor').innerText()).toContain('Agenda for ' + today());
    await page.keyboard.press('Escape');
    await expect.poll(() => panel(page).count()).toBe(0);

    // A row whose page is empty offers the templates; taking one fills title and page.
    await grid(page).locator('[role="row"][data-row-id]').filter({ hasText: 'Plain' }).getByRole('button', { name: 'Open row' }).click();
    await panel(page).locator('[data-use-template]').getByRole('button', { name: 'Standup' }).click();
    await expect.poll(() => panel(page).getByLabel('Row title').inputValue()).toBe('Standup ' + today());
    await expect.poll(() => panel(page).locator('.page-editor').innerText()).toContain('Agenda for');
    await expect.poll(() => panel(page).locator('[data-use-template]').count()).toBe(0);
  });

  it('rows open beside or over the database as chosen, and full page on their own route', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    await newDatabase(page);
    await typeRow(page, 'First');
    await typeRow(page, 'Second');
    await grid(page).locator('[role="row"][data-row-id]').first().getByRole('button', { name: 'Open row' }).click();
    await expect.poll(() => panel(page).getAttribute('data-peek')).toBe('side');
    await page.getByRole('button', { name: 'Open rows in…' }).click();
    await page.getByRole('menuitem', { name: 'Center peek' }).click();
    await expect.poll(() => panel(page).getAttribute('data-peek')).toBe('center');

    // "Add a property" from the panel puts a column into the view and opens its editor.
    await addTextProperty(page, 'noted');
    // A date from the calendar: the 15th of the month it opens on.
    await panel(page).getByRole('button', { name: 'Add a property' }).click();
    await page.getByRole('menuitem', { name: 'Date', exact: true }).click();
    await panel(page).locator('[data-day] button').filter({ hasText: /^15$/ }).click();
    await panel(page).getByRole('button', { name: 'Done', exact: true }).click();
    await expect.poll(() => panel(page).locator('[data-row-property]').last().innerText()).toMatch(/\b15\b/);
    // An icon from the list and a gallery cover, shown on the row and its cell.
    await panel(page).getByRole('button', { name: 'Add icon' }).click();
    await page.getByRole('menuitem', { name: '⭐' }).click();
    await panel(page).getByRole('button', { name: 'Add cover' }).click();
    await page.getByRole('menuitem', { name: 'Dawn' }).click();
    await panel(page).locator('[data-cover="gradient-dawn"]').waitFor();
    await expect.poll(() => panel(page).locator('[data-row-icon]').innerText()).toBe('⭐');
    await expect.poll(() => grid(page).locator('[role="row"][data-row-id]').first().innerText()).toContain('⭐');

    // The choice stays on this device.
    await page.keyboard.press('Escape');
    await page.reload();
    await grid(page).waitFor();
    await grid(page).locator('[role="row"][data-row-id]').first().getByRole('button', { name: 'Open row' }).click();
    await expect.poll(() => panel(page).getAttribute('data-peek')).toBe('center');

    // Full page: the row's route, stepping to the next row with Mod-].
    await panel(page).getByRole('button', { name: 'Full page' }).click();
    await page.locator('[data-screen="database-row"]').waitFor();
    expect(page.url()).toMatch(/\/d\/[^/]+\/r\/[^/?]+$/);
    await expect.poll(() => page.getByLabel('Row title').inputValue()).toBe('First');
    await page.locator('[data-row-panel]').focus();
    await page.keyboard.press('Control+]');
    await expect.poll(() => page.getByLabel('Row title').inputValue()).toBe('Second');
  });

  it("a row opened at its page address shows its properties, and a cell changed there is the database's", async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    await newDatabase(page);
    await typeRow(page, 'First');
    const first = grid(page).locator('[role="row"][data-row-id]').first();
    const rowId = await first.getAttribute('data-row-id');
    await first.getByRole('button', { name: 'Open row' }).click();
    await addTextProperty(page, 'noted');

    await panel(page).getByRole('button', { name: 'Open as page' }).click();
    const properties = page.locator('[data-screen="page"] [data-row-properties]');
    await properties.waitFor();
    expect(new URL(page.url()).pathname).toMatch(new RegExp(`/p/${rowId}$`));
    await expect.poll(() => page.locator('[data-page-title]').innerText()).toBe('First');
    await expect.poll(() => properties.innerText()).toContain('noted');
    await properties.getByRole('button', { name: 'Text', exact: true }).click();
    await properties.locator('textarea').waitFor();
    await page.keyboard.press('Control+a');
    await page.keyboard.type('changed');
    await page.keyboard.press('Enter');
    await expect.poll(() => properties.innerText()).toContain('changed');

    // The database shows the value written on the row's page, also after a reload.
    await page.goBack();
    await grid(page).waitFor();
    await page.reload();
    await grid(page).waitFor();
    await expect.poll(() => grid(page).locator('[role="row"][data-row-id]').first().innerText()).toContain('changed');
  });

  it("an inline database's row opens over its page, named in the page's search, and Escape closes it", async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    await newPage(page, 'New page', 'Plans');
    await pageEditor(page).click();
    await page.keyboard.type('/database');
    await page.getByRole('listbox', { name: 'Insert a block' }).waitFor({ state: 'visible' });
    await page.keyboard.press('Enter');
    const block = page.locator('[data-inline-database]');
    await block.getByRole('grid').waitFor();
    await block.getByRole('button', { name: 'New row', exact: true }).click();
    await block.getByRole('textbox', { name: 'Name' }).waitFor();
    await page.keyboard.type('Inline row');
    await page.keyboard.press('Enter');
    await block.getByRole('button', { name: 'Open row' }).click();
    await panel(page).waitFor();
    await expect.poll(() => new URL(page.url()).searchParams.get('db')).toBeTruthy();
    await expect.poll(() => page.getByLabel('Row title').inputValue()).toBe('Inline row');
    await page.reload();
    await panel(page).waitFor();
    await panel(page).focus();
    await page.keyboard.press('Escape');
    await expect.poll(() => panel(page).count()).toBe(0);
    expect(new URL(page.url()).searchParams.get('row')).toBeNull();
    await page.locator('[data-screen="page"]').waitFor();
  });
});

describe('unique ids in Chromium', () => {
  it('numbers rows of a local workspace on this device, with a prefix, and copies a key by a click', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    await newDatabase(page);
    await typeRow(page, 'First');
    await page.getByRole('button', { name: 'Add a property' }).click();
    await page.getByRole('menuitem', { name: 'Unique ID', exact: true }).click();
    await page.getByLabel('Prefix', { exact: true }).fill('tk');
    await page.getByLabel('Prefix', { exact: true }).press('Enter');
    await page.getByRole('button', { name: 'Done', exact: true }).click();
    await typeRow(page, 'Second');
    const keys = () => grid(page).locator('[role="row"][data-row-id] button.font-mono').allInnerTexts();
    await expect.poll(keys).toEqual(['TK-1', 'TK-2']);
    await page.reload();
    await grid(page).locator('[role="row"][data-row-id]').nth(1).waitFor();
    await expect.poll(keys, { timeout: 10_000 }).toEqual(['TK-1', 'TK-2']);
    await session.context.grantPermissions(['clipboard-read', 'clipboard-write']);
    await grid(page).getByRole('button', { name: 'TK-2' }).click();
    await page.getByText('Copied TK-2').waitFor();
    await expect.poll(() => page.evaluate(() => navigator.clipboard.readText())).toBe('TK-2');
  });
});

describe('the daily-tasks block in Chromium', () => {
  it('lists the open tasks of a chosen database, ticks one done through it, and adds a task', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    await newPage(page, 'New page', 'Today');
    await newDatabase(page);
    await page.getByRole('button', { name: 'Add a property' }).click();
    await page.getByRole('menuitem', { name: 'Status', exact: true }).click();
    await page.getByRole('button', { name: 'Done', exact: true }).click();
    await typeRow(page, 'Write report');

    await row(page, 'Today').click();
    await pageEditor(page).click();
    await page.keyboard.type('/daily');
    await page.getByRole('listbox', { name: 'Insert a block' }).waitFor({ state: 'visible' });
    await expect.poll(() => page.locator('.slash-menu [role="option"][aria-selected="true"]').textContent()).toContain('Daily tasks');
    await page.keyboard.press('Enter');
    const block = page.locator('[data-daily-tasks]');
    await block.getByText('Choose the databases whose tasks this block lists.').waitFor();
    await block.getByRole('button', { name: 'Sources' }).click();
    const dialog = page.getByRole('dialog', { name: 'Sources' });
    await dialog.getByRole('checkbox', { name: 'Use Untitled' }).check();
    await page.keyboard.press('Escape');
    await block.getByRole('checkbox', { name: 'Complete Write report' }).check();
    await expect.poll(() => block.locator('[data-task]').innerText()).toContain('completed today');

    await block.getByRole('button', { name: 'Add task' }).click();
    await block.getByLabel('New task').fill('Call Ann');
    await page.keyboard.press('Enter');
    await expect.poll(() => block.locator('[data-task]').allInnerTexts()).toEqual([expect.stringContaining('Call Ann'), expect.stringContaining('Write report')]);
    // The block keeps its sources across a reload.
    await page.reload();
    await page.locator('[data-daily-tasks] [data-task]').first().waitFor();
    await expect.poll(() => page.locator('[data-daily-tasks] [data-task]').count(), { timeout: 10_000 }).toBe(2);
  });
});
