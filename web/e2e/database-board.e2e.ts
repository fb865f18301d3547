import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { firstStart } from './support/app';
import { openBrowser, type Session } from './support/browser';
import { newDatabase, typeRow } from './support/databases';

let session: Session;
beforeEach(async () => {
  session = await openBrowser();
});
afterEach(() => session.close());

const lane = (page: Page, name: string) => page.locator(`section[aria-label="${name}"]`);
const cards = (page: Page, name: string) => lane(page, name).locator('[data-card]').evaluateAll((list) => list.map((card) => card.getAttribute('aria-label')));
const laneNames = (page: Page) => page.locator('[data-board-lanes] > section').evaluateAll((list) => list.map((section) => section.getAttribute('aria-label')));

async function board(page: Page, titles: string[]) {
  await firstStart(page);
  await newDatabase(page);
  for (const title of titles) await typeRow(page, title);
  await page.getByRole('button', { name: 'Add a view' }).click();
  await page.getByRole('menuitem', { name: 'Board' }).click();
  await expect.poll(() => cards(page, 'No Status')).toEqual(titles);
}

async function center(page: Page, selector: ReturnType<Page['locator']>) {
  const box = (await selector.boundingBox())!;
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

describe('the board in Chromium', () => {
  it('shows where a card dragged over another lane would land, and lands it there', async () => {
    const page = await session.context.newPage();
    await board(page, ['Alpha', 'Beta', 'Gamma']);
    // Beta into In progress first, then Gamma over the upper half of Beta there.
    const into = async (title: string, target: ReturnType<Page['locator']>, dy: number, check?: () => Promise<void>) => {
      const from = await center(page, lane(page, 'No Status').locator(`[data-card][aria-label="${title}"]`));
      const to = await center(page, target);
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.mouse.move(from.x + 10, from.y, { steps: 4 });
      await page.mouse.move(to.x, to.y + dy, { steps: 12 });
      await check?.();
      await page.mouse.up();
    };
    await into('Beta', lane(page, 'In progress').locator('[data-lane-body]'), 0);
    await expect.poll(() => cards(page, 'In progress')).toEqual(['Beta']);
    await into('Gamma', lane(page, 'In progress').locator('[data-card]').first(), -20, async () => {
      // The place shows before Beta; the source lane shows none.
      await expect
        .poll(() => lane(page, 'In progress').locator('[data-lane-body] > *').evaluateAll((list) => list.map((child) => (child.hasAttribute('data-drop-preview') ? 'here' : child.getAttribute('aria-label')))))
        .toEqual(['here', 'Beta', 'New card at the bottom of In progress']);
      expect(await lane(page, 'No Status').locator('[data-drop-preview]').count()).toBe(0);
    });
    await expect.poll(() => cards(page, 'In progress')).toEqual(['Gamma', 'Beta']);
    await expect.poll(() => page.locator('[data-drop-preview]').count()).toBe(0);
  });

  it('moves a card to the next lane from the keyboard, and a lane dragged by its handle keeps its place across a reload', async () => {
    const page = await session.context.newPage();
    await board(page, ['Alpha']);
    const before = await laneNames(page);
    expect(before.slice(0, 2)).toEqual(['No Status', before[1]]);

    const alpha = lane(page, 'No Status').locator('[data-card]').first();
    await alpha.focus();
    await page.keyboard.press('Space');
    // Each key is taken once the drag has answered the one before.
    await expect.poll(() => alpha.evaluate((card) => card.style.opacity)).toBe('0.4');
    // The drag takes keys once it has measured the lanes; a key before that is lost, as it would be for a person.
    const marked = () => lane(page, before[1]!).locator('[data-drop-preview]').count();
    await expect
      .poll(async () => {
        if ((await marked()) === 0) await page.keyboard.press('ArrowRight');
        return marked();
      })
      .toBe(1);
    await page.keyboard.press('Space');
    await expect.poll(() => cards(page, before[1]!)).toEqual(['Alpha']);

    const last = before.at(-1)!;
    const handle = await center(page, page.getByRole('button', { name: `Drag the ${last} column` }));
    const first = await center(page, lane(page, 'No Status'));
    await page.mouse.move(handle.x, handle.y);
    await page.mouse.down();
    await page.mouse.move(handle.x - 10, handle.y, { steps: 4 });
    await page.mouse.move(first.x, handle.y, { steps: 15 });
    await page.mouse.up();
    const moved = [last, ...before.slice(0, -1)];
    await expect.poll(() => laneNames(page)).toEqual(moved);
    await page.reload();
    await lane(page, 'No Status').waitFor();
    await expect.poll(() => laneNames(page)).toEqual(moved);
  });
});
