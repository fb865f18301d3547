// Steps on databases shared by the browser tests: a new database from the sidebar, rows typed into its table.

import { expect } from 'vitest';
import type { Page } from 'playwright-core';

export const grid = (page: Page) => page.getByRole('grid');

/** The titles of the table's rows, in order. */
export const rowTitles = (page: Page) =>
  grid(page)
    .locator('[role="row"][data-row-id]')
    .evaluateAll((rows) => rows.map((r) => (r.querySelector('[role="gridcell"]') as HTMLElement | null)?.innerText.replace(/\s*Open$/, '').replace(/^\p{Extended_Pictographic}\uFE0F?\s*/u, '').trim()));

export async function newDatabase(page: Page): Promise<void> {
  await page.getByRole('button', { name: 'New database', exact: true }).click();
  await grid(page).waitFor();
}

/** "New row", the title typed, Enter; waits for the row. */
export async function typeRow(page: Page, title: string): Promise<void> {
  await page.getByRole('button', { name: 'New row', exact: true }).click();
  await grid(page).getByRole('textbox', { name: 'Name' }).waitFor();
  await page.keyboard.type(title);
  await page.keyboard.press('Enter');
  await expect.poll(() => rowTitles(page)).toContain(title);
}
