import { afterEach, beforeEach, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { harnessModule, openBrowser, openHarness, readUntil, type Session } from './support/browser';

// The harness module web/e2e/harness/modules/tables.ts mounts the editor on a page holding one table.
const h = harnessModule('tables');

let session: Session;
beforeEach(async () => {
  session = await openBrowser();
});
afterEach(() => session.close());

async function open(rows: string[][]): Promise<Page> {
  const page = await openHarness(session.context, inject('harnessUrl'));
  await h(page, 'mount', rows);
  return page;
}

const cellBox = async (page: Page, text: string) =>
  (await page.locator('.page-editor td', { hasText: new RegExp(`^${text}$`) }).first().boundingBox())!;

async function hover(page: Page, text: string): Promise<void> {
  const box = await cellBox(page, text);
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
}

const center = (box: { x: number; y: number; width: number; height: number }) => ({ x: box.x + box.width / 2, y: box.y + box.height / 2 });

describe('table grips', () => {
  it('opens the column menu and the row menu from their grips, each having selected its line', async () => {
    const page = await open([['a', 'b'], ['c', 'd']]);
    await hover(page, 'b');
    const columnGrip = page.getByRole('button', { name: 'Column options' });
    await columnGrip.click();
    const columnMenu = page.getByRole('menu', { name: 'Column menu' });
    await columnMenu.waitFor();
    expect(await columnMenu.getByRole('menuitem').allTextContents()).toEqual(['Color', 'Insert left', 'Insert right', 'Duplicate Ctrl+D', 'Clear contents', 'Delete']);
    await columnMenu.getByRole('menuitem', { name: 'Insert right' }).click();
    expect(await readUntil(page, () => h(page, 'cells'), [['a', 'b', ''], ['c', 'd', '']])).toEqual([['a', 'b', ''], ['c', 'd', '']]);

    await hover(page, 'c');
    await page.getByRole('button', { name: 'Row options' }).click();
    const rowMenu = page.getByRole('menu', { name: 'Row menu' });
    await rowMenu.waitFor();
    await page.getByRole('textbox', { name: 'Search actions' }).fill('dup');
    expect(await rowMenu.getByRole('menuitem').allTextContents()).toEqual(['Duplicate Ctrl+D']);
    await page.keyboard.press('Enter');
    expect(await readUntil(page, () => h(page, 'cells'), [['a', 'b', ''], ['c', 'd', ''], ['c', 'd', '']])).toEqual([
      ['a', 'b', ''],
      ['c', 'd', ''],
      ['c', 'd', ''],
    ]);
  });

  it('moves a column by dragging its grip to another boundary', async () => {
    const page = await open([['a', 'b', 'c'], ['d', 'e', 'f']]);
    await hover(page, 'a');
    const grip = (await page.getByRole('button', { name: 'Column options' }).boundingBox())!;
    const target = await cellBox(page, 'c');
    await page.mouse.move(center(grip).x, center(grip).y);
    await page.mouse.down();
    await page.mouse.move(target.x + target.width - 2, center(grip).y, { steps: 12 });
    await page.getByText('1 column').waitFor();
    await page.mouse.up();
    expect(await readUntil(page, () => h(page, 'cells'), [['b', 'c', 'a'], ['e', 'f', 'd']])).toEqual([['b', 'c', 'a'], ['e', 'f', 'd']]);
  });
});

describe('the add bars', () => {
  it('adds a row on a click, and a drag upwards removes empty rows only down to one with text', async () => {
    const page = await open([['a', 'b'], ['x', '']]);
    await hover(page, 'a');
    const bar = page.getByRole('button', { name: 'Add row' });
    await bar.click();
    expect(await readUntil(page, () => h(page, 'cells'), [['a', 'b'], ['x', ''], ['', '']])).toHaveLength(3);
    await hover(page, 'a');
    const box = (await bar.boundingBox())!;
    await page.mouse.move(center(box).x, center(box).y);
    await page.mouse.down();
    await page.mouse.move(center(box).x, center(box).y + 200, { steps: 10 });
    await page.mouse.move(center(box).x, center(box).y - 400, { steps: 10 });
    await page.mouse.up();
    expect(await readUntil(page, () => h(page, 'cells'), [['a', 'b'], ['x', '']])).toEqual([['a', 'b'], ['x', '']]);
  });

  it('adds columns while the column bar is dragged right', async () => {
    const page = await open([['a', 'b']]);
    await hover(page, 'a');
    const box = (await page.getByRole('button', { name: 'Add column' }).boundingBox())!;
    const step = (await cellBox(page, 'a')).width;
    await page.mouse.move(center(box).x, center(box).y);
    await page.mouse.down();
    await page.mouse.move(center(box).x + step * 2 + 4, center(box).y, { steps: 10 });
    await page.mouse.up();
    expect(await readUntil(page, () => h(page, 'cells'), [['a', 'b', '', '']])).toEqual([['a', 'b', '', '']]);
  });
});

describe('column widths', () => {
  it('stores a dragged width, never below 40 pixels', async () => {
    const page = await open([['a', 'b'], ['c', 'd']]);
    const a = await cellBox(page, 'a');
    const y = a.y + a.height / 2;
    const border = a.x + a.width - 1;
    await page.mouse.move(border - 20, y);
    await page.mouse.move(border, y, { steps: 4 });
    await page.mouse.down();
    await page.mouse.move(border - 400, y, { steps: 10 });
    await page.mouse.up();
    const widths = await readUntil(page, () => h(page, 'storedWidths'), [40, null]);
    expect(widths[0]).toBe(40);
    expect((await cellBox(page, 'a')).width).toBeGreaterThanOrEqual(40);
  });
});
