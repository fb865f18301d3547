import { afterEach, beforeEach, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openBrowser, openHarness, type Session } from './support/browser';

// The harness module web/e2e/harness/modules/columns.ts mounts the editor with its menus on pages with layouts.
type Harness = { columns: Record<string, (...args: any[]) => any> };
const h = (page: Page, fn: string, ...args: unknown[]) =>
  page.evaluate(
    ([fn, args]) => ((window as unknown as { harness: Harness }).harness.columns[fn as string] as any)(...(args as unknown[])),
    [fn, args] as const,
  );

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
