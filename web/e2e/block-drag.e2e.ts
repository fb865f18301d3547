import { afterEach, beforeEach, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { harnessModule, openBrowser, openHarness, type Session } from './support/browser';

// Dragging a block selection by the grip of one of its blocks, on the editor of
// web/e2e/harness/modules/menus.ts.
const h = harnessModule('menus');

let session: Session;
beforeEach(async () => {
  session = await openBrowser();
});
afterEach(() => session.close());

const blockOf = (page: Page, text: string) => page.locator('.page-editor [data-content-type]', { hasText: text }).last();

/** Takes the grip of the block holding `dragged` and holds it over the lower half of the block holding `target`. */
async function dragBelow(page: Page, dragged: string, target: string): Promise<void> {
  await blockOf(page, dragged).hover();
  const grip = page.getByRole('button', { name: 'Drag to move, click for the menu' });
  await grip.waitFor({ state: 'visible' });
  const from = (await grip.boundingBox())!;
  const box = (await blockOf(page, target).boundingBox())!;
  await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
  await page.mouse.down();
  // The lower half of the target, clear of its edges and of its nest zone.
  await page.mouse.move(box.x + 32, box.y + box.height * 0.8, { steps: 10 });
}

describe('dragging selected blocks', () => {
  it('moves both selected blocks below a third, showing the first one’s text and the count on the label', async () => {
    const page = await openHarness(session.context, inject('harnessUrl'));
    await h(page, 'mount', 'paragraphs');
    // Alpha and Bravo selected as blocks: Escape selects the caret's block, Shift-ArrowDown adds the next one.
    await blockOf(page, 'Alpha').click();
    await page.keyboard.press('Escape');
    await page.keyboard.press('Shift+ArrowDown');
    await expect.poll(() => page.locator('.page-editor .block-selected').count()).toBe(2);

    await dragBelow(page, 'Bravo', 'Charlie');
    const label = page.locator('.block-drag-label');
    await expect.poll(() => label.isVisible()).toBe(true);
    expect(await label.textContent()).toBe('Alpha +1');
    await page.mouse.up();

    await expect.poll(() => h(page, 'outline')).toEqual(['paragraph: Charlie', 'paragraph: Alpha', 'paragraph: Bravo']);
    await expect.poll(() => label.isVisible()).toBe(false);
  });

  it('drops next to the block aimed at even when a change from elsewhere moved it during the drag', async () => {
    const page = await openHarness(session.context, inject('harnessUrl'));
    await h(page, 'mount', 'paragraphs');
    await dragBelow(page, 'Alpha', 'Charlie');
    await expect.poll(() => page.locator('.block-drop-indicator').isVisible()).toBe(true);
    await h(page, 'insertFirst', 'From elsewhere');
    await page.mouse.up();
    await expect.poll(() => h(page, 'outline')).toEqual(['paragraph: From elsewhere', 'paragraph: Bravo', 'paragraph: Charlie', 'paragraph: Alpha']);
  });
});
