import { afterEach, beforeEach, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { harnessModule, openBrowser, openHarness, type Session } from './support/browser';

// The harness module web/e2e/harness/modules/columns.ts mounts the editor with its menus on pages with layouts.
const h = harnessModule('columns');

type Box = { x: number; y: number; width: number; height: number };

let session: Session;
beforeEach(async () => {
  session = await openBrowser();
});
afterEach(() => session.close());

async function open(kind: string, options: { readOnly?: boolean; width?: number } = {}): Promise<Page> {
  const page = await openHarness(session.context, inject('harnessUrl'));
  await h(page, 'mount', kind, options);
  return page;
}

const COLUMN = '.page-editor [data-node-type="blockContainer"]:has(> [data-content-type="column"])';

async function columnBoxes(page: Page): Promise<Box[]> {
  const columns = page.locator(COLUMN);
  const boxes: Box[] = [];
  for (let i = 0; i < (await columns.count()); i++) boxes.push((await columns.nth(i).boundingBox())!);
  return boxes;
}

async function blockBox(page: Page, text: string): Promise<Box> {
  return (await page.locator('.page-editor [data-content-type="paragraph"]', { hasText: text }).first().boundingBox())!;
}

/** Moves the pointer into the gap right of column `left` (near the row's bottom, clear of the block handle). */
async function hoverGap(page: Page, left: number): Promise<Box> {
  const boxes = await columnBoxes(page);
  const a = boxes[left];
  const b = boxes[left + 1];
  await page.mouse.move((a.x + a.width + b.x) / 2, a.y + a.height - 4);
  const handle = page.getByRole('separator', { name: 'Resize columns' });
  await handle.waitFor({ state: 'visible' });
  return (await handle.boundingBox())!;
}

/** Presses the handle right of column `left` and moves the pointer by `travel` pixels, keeping the button down. */
async function pressAndDrag(page: Page, left: number, travel: number): Promise<void> {
  const handle = await hoverGap(page, left);
  const x = handle.x + handle.width / 2;
  const y = handle.y + handle.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + travel, y, { steps: 10 });
}

const widthsOf = async (page: Page) => (await columnBoxes(page)).map((box) => box.width);

describe('column layouts as drawn', () => {
  it('stands the columns side by side, each as wide as its share of the row less the gaps', async () => {
    const page = await open('uneven');
    const [one, two, three] = await columnBoxes(page);
    expect(one.y).toBe(two.y);
    expect(two.y).toBe(three.y);
    expect(one.x + one.width).toBeLessThan(two.x);
    expect(two.x + two.width).toBeLessThan(three.x);
    // Widths 2, missing and 1: the missing one counts as 1.5; 800 pixels less two gaps of 56 are shared.
    const usable = 800 - 2 * 56;
    expect(one.width).toBeCloseTo((usable * 2) / 4.5, 0);
    expect(two.width).toBeCloseTo((usable * 1.5) / 4.5, 0);
    expect(three.width).toBeCloseTo((usable * 1) / 4.5, 0);
    // The blocks around the layout stay full width, and nothing inside a column is indented.
    expect((await blockBox(page, 'One')).x).toBe(one.x);
  });

  it('draws the same way when the page is read-only', async () => {
    const page = await open('two', { readOnly: true });
    const left = await blockBox(page, 'Left');
    const right = await blockBox(page, 'Right');
    expect(left.y).toBe(right.y);
    expect(left.width).toBeCloseTo(right.width, 0);
    expect(left.x + left.width + 56).toBeCloseTo(right.x, 0);
    const [a, b] = await columnBoxes(page);
    await page.mouse.move((a.x + a.width + b.x) / 2, a.y + a.height / 2);
    await page.waitForTimeout(100);
    expect(await page.getByRole('separator', { name: 'Resize columns' }).isVisible()).toBe(false);
  });

  it('puts the columns one below the other in a narrow layout', async () => {
    const page = await open('two', { width: 360 });
    const left = await blockBox(page, 'Left');
    const right = await blockBox(page, 'Right');
    expect(right.y).toBeGreaterThanOrEqual(left.y + left.height);
    expect(right.x).toBe(left.x);
    expect(right.width).toBe(left.width);
  });
});

describe('resizing columns by the handle between them', () => {
  it('shows the new widths while dragging, stores both in one step on release, and one undo restores both', async () => {
    const page = await open('two');
    await page.locator('.page-editor [data-content-type]', { hasText: 'Intro' }).click();
    await pressAndDrag(page, 0, 100);
    // 800 pixels less one gap: 744 share the weights, so 100 pixels move 100/744 of the row.
    const [left, right] = await widthsOf(page);
    expect(left).toBeCloseTo(372 + 100, 0);
    expect(right).toBeCloseTo(372 - 100, 0);
    expect(await h(page, 'storedWidths')).toEqual([null, null]);
    await page.mouse.up();
    expect(await h(page, 'storedWidths')).toEqual([1.2688, 0.7312]);
    expect(await h(page, 'editCount')).toBe(1);
    expect((await widthsOf(page))[0]).toBeCloseTo(472, 0);
    await page.keyboard.press('Control+z');
    await expect.poll(() => h(page, 'storedWidths')).toEqual([null, null]);
    expect((await widthsOf(page))[0]).toBeCloseTo(372, 0);
  });

  it('stops when the narrower column reaches 10% of the layout', async () => {
    const page = await open('two');
    await pressAndDrag(page, 0, 2000);
    expect((await widthsOf(page))[1]).toBeCloseTo(80, 0);
    await page.mouse.up();
    expect(await h(page, 'storedWidths')).toEqual([1.7849, 0.2151]);
    expect((await widthsOf(page))[1]).toBeCloseTo(80, 0);
  });

  it('gives the old widths back on Escape during a drag, and stores nothing', async () => {
    const page = await open('two');
    await page.locator('.page-editor [data-content-type]', { hasText: 'Intro' }).click();
    await pressAndDrag(page, 0, -150);
    expect((await widthsOf(page))[0]).toBeCloseTo(372 - 150, 0);
    await page.keyboard.press('Escape');
    expect((await widthsOf(page))[0]).toBeCloseTo(372, 0);
    await page.mouse.move(600, 300, { steps: 4 });
    await page.mouse.up();
    expect(await h(page, 'storedWidths')).toEqual([null, null]);
    expect(await h(page, 'editCount')).toBe(0);
    expect((await widthsOf(page))[0]).toBeCloseTo(372, 0);
  });

  it('evens out the two neighbours on a double click', async () => {
    const page = await open('uneven');
    const handle = await hoverGap(page, 1);
    await page.mouse.dblclick(handle.x + handle.width / 2, handle.y + handle.height / 2);
    // Widths 2, missing (the mean, 1.5) and 1: the last two get 1.25 each.
    await expect.poll(() => h(page, 'storedWidths')).toEqual([2, 1.25, 1.25]);
    expect(await h(page, 'editCount')).toBe(1);
    const [, two, three] = await widthsOf(page);
    expect(two).toBeCloseTo(three, 0);
  });
});

describe('a click under the last block of a column', () => {
  /** Clicks in the empty space under the column holding `text`. */
  async function clickBelow(page: Page, text: string): Promise<void> {
    const column = page.locator(COLUMN, { has: page.locator('[data-content-type="paragraph"]', { hasText: text }) });
    const box = (await column.boundingBox())!;
    await page.mouse.click(box.x + box.width / 2, box.y + box.height - 6);
  }

  it('types into a new paragraph at the end of the column', async () => {
    const page = await open('uneven');
    await clickBelow(page, 'One');
    await page.keyboard.type('Typed');
    const outline: string[] = await h(page, 'outline');
    expect(outline.slice(0, 4)).toEqual(['columnList: ', '  column: ', '    paragraph: One', '    paragraph: Typed']);
  });

  it('types into the column’s last block when that is an empty paragraph', async () => {
    const page = await open('uneven');
    await clickBelow(page, 'Three');
    await page.keyboard.type('Filled');
    const outline: string[] = await h(page, 'outline');
    expect(outline.slice(-3)).toEqual(['  column: ', '    paragraph: Three', '    paragraph: Filled']);
  });
});

describe('dragging a block by its handle onto columns', () => {
  /** Presses the grip of the block holding `text` and moves the pointer to (x, y), keeping the button down. */
  async function dragGripTo(page: Page, text: string, x: number, y: number): Promise<void> {
    await page.locator('.page-editor [data-content-type]', { hasText: text }).hover();
    const grip = page.getByRole('button', { name: 'Drag to move, click for the menu' });
    await grip.waitFor({ state: 'visible' });
    const from = (await grip.boundingBox())!;
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(x, y, { steps: 10 });
  }

  it('shows a right-edge drop along the whole column and puts a new column beside it', async () => {
    const page = await open('beside');
    const one = await blockBox(page, 'One');
    const [column] = await columnBoxes(page);
    await dragGripTo(page, 'Loose', one.x + one.width - 10, one.y + one.height / 2);
    const indicator = (await page.locator('.block-drop-indicator').boundingBox())!;
    expect(indicator.x + indicator.width).toBeCloseTo(column.x + column.width + 1, 0);
    expect(indicator.y).toBeCloseTo(column.y, 0);
    expect(indicator.height).toBeCloseTo(column.height, 0);
    await page.mouse.up();
    await expect
      .poll(() => h(page, 'outline'))
      .toEqual([
        'columnList: ',
        '  column: ',
        '    paragraph: One',
        '  column: ',
        '    paragraph: Loose',
        '  column: ',
        '    paragraph: Two',
        '    paragraph: Two more',
        '    paragraph: Two again',
      ]);
  });

  it('drops a block in the empty space under a column’s last block below that block', async () => {
    const page = await open('beside');
    const [column] = await columnBoxes(page);
    await dragGripTo(page, 'Loose', column.x + column.width / 2, column.y + column.height - 6);
    const one = await blockBox(page, 'One');
    const indicator = (await page.locator('.block-drop-indicator').boundingBox())!;
    expect(indicator.y).toBeCloseTo(one.y + one.height, 0);
    await page.mouse.up();
    await expect.poll(() => h(page, 'outline')).toEqual([
      'columnList: ',
      '  column: ',
      '    paragraph: One',
      '    paragraph: Loose',
      '  column: ',
      '    paragraph: Two',
      '    paragraph: Two more',
      '    paragraph: Two again',
    ]);
  });
});
