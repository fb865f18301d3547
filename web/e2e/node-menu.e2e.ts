import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { firstStart, newPage, pageEditor, row, tree } from './support/app';
import { openBrowser, type Session } from './support/browser';

let session: Session;
beforeEach(async () => {
  session = await openBrowser();
});
afterEach(() => session.close());

const rowNames = (page: Page) => tree(page).getByRole('treeitem').evaluateAll((rows) => rows.map((r) => r.getAttribute('aria-label')));
const menu = (page: Page) => page.getByRole('menu');
/** Chooses an item of each row's context menu in turn. */
async function fromMenu(page: Page, names: string[], item: string) {
  for (const name of names) {
    await row(page, name).click({ button: 'right' });
    await menu(page).getByRole('menuitem', { name: item }).click();
  }
}
/** Makes a folder from the sidebar's button and names it in place. */
async function newFolder(page: Page, title: string) {
  await page.getByRole('button', { name: 'New folder' }).click();
  const name = tree(page).getByRole('textbox', { name: 'Rename' });
  await name.waitFor();
  await name.fill(title);
  await page.keyboard.press('Enter');
}
const focusedName = (page: Page) => page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.textContent ?? '');

/** A finger on the row's middle: held still `holdMs`, or moved down by `moveBy` after `moveAfterMs`, then lifted. */
async function touchPress(page: Page, name: string, press: { holdMs: number; moveAfterMs?: number; moveBy?: number }) {
  const box = (await row(page, name).boundingBox())!;
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
  let at = { x, y };
  if (press.moveBy !== undefined) {
    await page.waitForTimeout(press.moveAfterMs ?? 0);
    for (let step = 1; step <= 8; step++) {
      at = { x, y: y + (press.moveBy * step) / 8 };
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [at] });
    }
  }
  await page.waitForTimeout(press.holdMs - (press.moveAfterMs ?? 0));
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}

/** Pages Alpha and Beta, both added to the favourites from their menus. */
async function twoFavorites() {
  const page = await session.context.newPage();
  await firstStart(page);
  await newPage(page, 'New page', 'Alpha');
  await newPage(page, 'New page', 'Beta');
  await fromMenu(page, ['Alpha', 'Beta'], 'Add to favorites');
  return { page, favorites: page.getByRole('list', { name: 'Favorite pages' }) };
}

describe('the node menu in Chromium', () => {
  it('opens from a touch press held still, and a press that moves drags the row instead', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    await newPage(page, 'New page', 'Alpha');
    await newPage(page, 'New page', 'Beta');
    const address = page.url();

    // Held still past half a second: the menu, at the row, and the row neither moved nor opened.
    await touchPress(page, 'Alpha', { holdMs: 600 });
    await menu(page).getByRole('menuitem', { name: 'Duplicate' }).waitFor();
    expect(page.url()).toBe(address);
    await page.keyboard.press('Escape');
    await expect.poll(() => menu(page).count()).toBe(0);

    // Held past the drag's quarter second, then moved below Beta: a drag, and no menu.
    const before = await rowNames(page);
    expect(before.indexOf('Alpha')).toBe(before.indexOf('Beta') - 1);
    await touchPress(page, 'Alpha', { holdMs: 800, moveAfterMs: 300, moveBy: 45 });
    await expect.poll(async () => (await rowNames(page)).indexOf('Alpha')).toBe(before.indexOf('Beta'));
    expect(await menu(page).count()).toBe(0);

    // Quickly moved: a scroll, neither a drag nor the menu.
    const after = await rowNames(page);
    await touchPress(page, 'Alpha', { holdMs: 700, moveAfterMs: 50, moveBy: 45 });
    expect(await rowNames(page)).toEqual(after);
    expect(await menu(page).count()).toBe(0);

    // A tap still opens the page.
    await touchPress(page, 'Alpha', { holdMs: 60 });
    await expect.poll(() => page.locator('[data-page-title]').textContent()).toBe('Alpha');
    expect(await menu(page).count()).toBe(0);
  });

  it('duplicates a page from its context menu, right below it, and one Ctrl+Z takes the copy away', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    await newPage(page, 'New page', 'Alpha');
    await newPage(page, 'New page', 'Beta');

    await row(page, 'Alpha').click({ button: 'right' });
    await menu(page).getByRole('menuitem', { name: 'Duplicate' }).click();
    await row(page, 'Alpha (copy)').waitFor();
    const names = await rowNames(page);
    expect(names[names.indexOf('Alpha') + 1]).toBe('Alpha (copy)');
    await expect.poll(() => page.locator('[data-page-title]').textContent()).toBe('Alpha (copy)');

    await row(page, 'Alpha (copy)').focus();
    await page.keyboard.press('Control+z');
    await expect.poll(async () => (await rowNames(page)).includes('Alpha (copy)')).toBe(false);
    expect(await rowNames(page)).toContain('Alpha');
    expect(await rowNames(page)).toContain('Beta');
  });

  it('moves a page into a folder through "Move to…" from the row\'s button', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    await newFolder(page, 'Work');
    await newPage(page, 'New page', 'Alpha');

    await row(page, 'Alpha').hover();
    await page.getByRole('button', { name: 'More actions for Alpha' }).click();
    await menu(page).getByRole('menuitem', { name: 'Move to…' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByRole('button', { name: 'Work', exact: true }).click();
    await page.getByText('Moved to “Work”').waitFor();
    const level = await row(page, 'Alpha').getAttribute('aria-level');
    const names = await rowNames(page);
    expect(names[names.indexOf('Work') + 1]).toBe('Alpha');
    expect(Number(level)).toBe(Number(await row(page, 'Work').getAttribute('aria-level')) + 1);
  });

  it('colours a folder\'s symbol from the palette and with a colour of its own, and offers that colour again', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    await newFolder(page, 'Work');

    const colorMenu = async () => {
      await row(page, 'Work').click({ button: 'right' });
      await menu(page).getByRole('menuitem', { name: 'Color' }).click();
    };
    await colorMenu();
    await page.getByRole('menuitemcheckbox', { name: 'Blue' }).click();
    await row(page, 'Work').locator('svg[stroke="#337ea9"]').waitFor();

    await colorMenu();
    await page.getByRole('menuitem', { name: 'Custom…' }).click();
    const dialog = page.getByRole('dialog', { name: 'Custom color' });
    await dialog.getByRole('textbox', { name: 'Hex value' }).fill('#12ab34');
    await dialog.getByRole('button', { name: 'Apply' }).click();
    await row(page, 'Work').locator('svg[stroke="#12ab34"]').waitFor();

    await colorMenu();
    expect(await page.getByRole('menuitemcheckbox', { name: '#12ab34' }).getAttribute('aria-checked')).toBe('true');
  });

  it('saves a page as a template from its context menu, and Edit goes to the template', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    await newPage(page, 'New page', 'Weekly');
    await fromMenu(page, ['Weekly'], 'Save as template');
    const notice = page.locator('[data-sonner-toast]').filter({ hasText: 'Saved as template' });
    await notice.getByRole('button', { name: 'Edit' }).click();
    await page.waitForURL(/\/templates\/[^/]+$/);
  });

  it('runs from the keyboard alone: Shift+F10 opens it on the first item, End, type-ahead, and Escape back to the row', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    await newPage(page, 'New page', 'Alpha');
    await row(page, 'Alpha').focus();

    await page.keyboard.press('Shift+F10');
    await menu(page).waitFor();
    await expect.poll(() => focusedName(page)).toBe('New page inside');
    await page.keyboard.press('End');
    await expect.poll(() => focusedName(page)).toBe('Move to trash');
    await page.keyboard.press('Escape');
    await expect.poll(() => menu(page).count()).toBe(0);
    await expect.poll(() => focusedName(page)).toBe('Alpha');

    await page.keyboard.press('ContextMenu');
    await menu(page).waitFor();
    await page.keyboard.type('Du');
    await expect.poll(() => focusedName(page)).toBe('Duplicate');
    await page.keyboard.press('Enter');
    await row(page, 'Alpha (copy)').waitFor();
    expect(await menu(page).count()).toBe(0);
  });

  it('adds favourites from the menu, then renames one with F2 and trashes one with Delete in the favourites list', async () => {
    const { page, favorites } = await twoFavorites();
    await favorites.getByRole('button', { name: 'Beta', exact: true }).waitFor();

    await favorites.getByRole('button', { name: 'Alpha', exact: true }).focus();
    await page.keyboard.press('F2');
    await favorites.getByRole('textbox', { name: 'Rename' }).fill('Gamma');
    await page.keyboard.press('Enter');
    await row(page, 'Gamma').waitFor();
    await expect.poll(() => focusedName(page)).toBe('Gamma');

    await page.keyboard.press('Delete');
    await page.getByText('Moved to trash').waitFor();
    await expect.poll(() => favorites.getByRole('listitem').allTextContents()).toEqual(['Beta']);
    expect(await row(page, 'Gamma').count()).toBe(0);
    await expect.poll(() => focusedName(page)).toBe('Beta');

    await row(page, 'Beta').click({ button: 'right' });
    await expect(menu(page).getByRole('menuitem', { name: 'Remove from favorites' }).count()).resolves.toBe(1);
  });

  it('opens the node menu on a favourite from a right click, its button and Shift+F10', async () => {
    const { page, favorites } = await twoFavorites();
    const favorite = (name: string) => favorites.getByRole('button', { name, exact: true });
    await favorite('Beta').waitFor();

    // Renaming from the menu happens in the favourites list, where the menu was opened.
    await favorite('Alpha').focus();
    await page.keyboard.press('Shift+F10');
    await menu(page).getByRole('menuitem', { name: 'Rename' }).click();
    await favorites.getByRole('textbox', { name: 'Rename' }).fill('Gamma');
    await page.keyboard.press('Enter');
    await row(page, 'Gamma').waitFor();

    await favorites.getByRole('listitem').filter({ hasText: 'Beta' }).hover();
    await favorites.getByRole('button', { name: 'More actions for Beta' }).click();
    await menu(page).getByRole('menuitem', { name: 'Duplicate' }).click();
    await row(page, 'Beta (copy)').waitFor();

    await favorite('Gamma').click({ button: 'right' });
    await menu(page).getByRole('menuitem', { name: 'Remove from favorites' }).click();
    await expect.poll(() => favorites.getByRole('listitem').allTextContents()).toEqual(['Beta']);
  });

  it('adds the open page to favourites and pins from its own buttons, and widens it with "Full width"', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    await newPage(page, 'New page', 'Alpha');
    const add = page.getByRole('button', { name: 'Add to favorites' });
    expect(await add.getAttribute('aria-pressed')).toBe('false');
    await add.click();
    const favorites = page.getByRole('list', { name: 'Favorite pages' });
    await favorites.getByRole('button', { name: 'Alpha', exact: true }).waitFor();
    expect(await page.getByRole('button', { name: 'Remove from favorites' }).getAttribute('aria-pressed')).toBe('true');

    await page.getByRole('button', { name: 'Pin to bottom bar' }).click();
    const bar = page.getByRole('tablist', { name: 'Pinned' });
    await expect.poll(() => bar.getByRole('tab').allTextContents()).toEqual(['Alpha']);
    await page.getByRole('button', { name: 'Unpin from bottom bar' }).click();
    await expect.poll(() => bar.count()).toBe(0);

    const column = page.locator('[data-screen="page"] [data-full-width]');
    expect(await column.count()).toBe(0);
    await page.getByRole('button', { name: 'Page actions' }).click();
    await menu(page).getByRole('menuitemcheckbox', { name: 'Full width' }).click();
    await column.waitFor();
    await page.getByRole('button', { name: 'Page actions' }).click();
    expect(await menu(page).getByRole('menuitemcheckbox', { name: 'Full width' }).getAttribute('aria-checked')).toBe('true');
    await page.keyboard.press('Escape');
    await page.reload();
    await column.waitFor();
  });

  it('pins pages from the menu into the pin bar, opens one from its tab and unpins with Delete and the close button', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    await newPage(page, 'New page', 'Alpha');
    await newPage(page, 'New page', 'Beta');
    await fromMenu(page, ['Alpha', 'Beta'], 'Pin to bottom bar');
    const bar = page.getByRole('tablist', { name: 'Pinned' });
    await expect.poll(() => bar.getByRole('tab').allTextContents()).toEqual(['Alpha', 'Beta']);
    expect(await bar.getByRole('tab', { name: 'Beta' }).getAttribute('aria-selected')).toBe('true');
    await bar.getByRole('tab', { name: 'Alpha' }).click();
    await expect.poll(() => page.locator('[data-page-title]').textContent()).toBe('Alpha');
    expect(await bar.getByRole('tab', { name: 'Alpha' }).getAttribute('aria-selected')).toBe('true');

    await bar.getByRole('tab', { name: 'Alpha' }).focus();
    await page.keyboard.press('Delete');
    await expect.poll(() => bar.getByRole('tab').allTextContents()).toEqual(['Beta']);
    await expect.poll(() => focusedName(page)).toBe('Beta');
    await bar.getByRole('tab', { name: 'Beta' }).hover();
    await bar.getByRole('button', { name: 'Unpin Beta' }).click();
    await expect.poll(() => bar.count()).toBe(0);
  });

  it('reorders pin tabs by dragging, scrolls the bar with the wheel behind faded edges, and opens tabs by the pin-tabs chord', async () => {
    const page = await session.context.newPage();
    await page.setViewportSize({ width: 820, height: 700 });
    await firstStart(page);
    const names = ['Alpha', 'Beta', 'Gamma', 'Delta'];
    for (const name of names) await newPage(page, 'New page', name);
    await fromMenu(page, names, 'Pin to bottom bar');
    const bar = page.getByRole('tablist', { name: 'Pinned' });
    const order = () => bar.getByRole('tab').allTextContents();
    await expect.poll(order).toEqual(names);

    // Dragged right onto Gamma: after it; then Delta dragged left onto Gamma: before it.
    const drag = async (from: string, onto: string) => {
      const a = (await bar.getByRole('tab', { name: from }).boundingBox())!;
      const b = (await bar.getByRole('tab', { name: onto }).boundingBox())!;
      await page.mouse.move(a.x + 20, a.y + a.height / 2);
      await page.mouse.down();
      await page.mouse.move(b.x + 20, b.y + b.height / 2 + 3, { steps: 8 });
      await page.mouse.up();
    };
    await bar.evaluate((element) => (element.scrollLeft = 0));
    await drag('Alpha', 'Gamma');
    await expect.poll(order).toEqual(['Beta', 'Gamma', 'Alpha', 'Delta']);
    await bar.evaluate((element) => (element.scrollLeft = element.scrollWidth));
    await drag('Delta', 'Gamma');
    await expect.poll(order).toEqual(['Beta', 'Delta', 'Gamma', 'Alpha']);

    // More tabs than the bar shows: the wheel's vertical movement scrolls it sideways, and the edges fade.
    await bar.evaluate((element) => (element.scrollLeft = 0));
    await expect.poll(() => bar.evaluate((element) => [element.hasAttribute('data-fade-start'), element.hasAttribute('data-fade-end')])).toEqual([false, true]);
    const box = (await bar.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.wheel(0, 2000);
    await expect.poll(() => bar.evaluate((element) => [element.hasAttribute('data-fade-start'), element.hasAttribute('data-fade-end')])).toEqual([true, false]);

    // Ctrl+Alt and a digit: 2 opens the second tab, 9 the last.
    await page.keyboard.press('Control+Alt+Digit2');
    await expect.poll(() => page.locator('[data-page-title]').textContent()).toBe('Delta');
    await page.keyboard.press('Control+Alt+Digit9');
    await expect.poll(() => page.locator('[data-page-title]').textContent()).toBe('Alpha');
  });

  it('gives a pinned page back its scroll place when opened from its tab or the chord, not from the sidebar, and forgets it once unpinned', async () => {
    const page = await session.context.newPage();
    await page.setViewportSize({ width: 1100, height: 600 });
    await firstStart(page);
    await newPage(page, 'New page', 'Long');
    await pageEditor(page).click();
    await pageEditor(page).evaluate((editor) => {
      const transfer = new DataTransfer();
      transfer.setData('text/plain', Array.from({ length: 150 }, (_, n) => 'Line ' + n).join('\n\n'));
      editor.dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true }));
    });
    await pageEditor(page).getByText('Line 149', { exact: true }).waitFor();
    await newPage(page, 'New page', 'Short');
    await fromMenu(page, ['Long', 'Short'], 'Pin to bottom bar');
    const bar = page.getByRole('tablist', { name: 'Pinned' });
    const scroller = page.locator('main[data-screen="page"]');
    const scrolled = () => scroller.evaluate((main) => Math.round(main.scrollTop));
    const openLong = async (how: () => Promise<void>) => {
      await bar.getByRole('tab', { name: 'Short' }).click();
      await expect.poll(() => page.locator('[data-page-title]').textContent()).toBe('Short');
      await how();
      await expect.poll(() => page.locator('[data-page-title]').textContent()).toBe('Long');
      await pageEditor(page).getByText('Line 149', { exact: true }).waitFor();
    };

    await bar.getByRole('tab', { name: 'Long' }).click();
    await pageEditor(page).getByText('Line 149', { exact: true }).waitFor();
    await scroller.evaluate((main) => main.scrollTo(0, 1200));
    await page.waitForTimeout(100);

    await openLong(() => bar.getByRole('tab', { name: 'Long' }).click());
    await expect.poll(scrolled).toBe(1200);
    await openLong(() => row(page, 'Long').click());
    expect(await scrolled()).toBe(0);
    await openLong(() => page.keyboard.press('Control+Alt+Digit1'));
    await expect.poll(scrolled).toBe(1200);

    await page.getByRole('button', { name: 'Unpin from bottom bar' }).click();
    await page.getByRole('button', { name: 'Pin to bottom bar' }).click();
    await expect.poll(() => bar.getByRole('tab').allTextContents()).toEqual(['Short', 'Long']);
    await openLong(() => bar.getByRole('tab', { name: 'Long' }).click());
    await page.waitForTimeout(200);
    expect(await scrolled()).toBe(0);
  });
});
