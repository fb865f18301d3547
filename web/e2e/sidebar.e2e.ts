import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { firstStart, renameFocused, row, tree } from './support/app';
import { openBrowser, type Session } from './support/browser';

let session: Session;
beforeEach(async () => {
  session = await openBrowser();
});
afterEach(() => session.close());

const rowNames = (page: Page) => tree(page).getByRole('treeitem').evaluateAll((rows) => rows.map((r) => '  '.repeat(Number(r.getAttribute('aria-level')) - 1) + r.getAttribute('aria-label')));

/** The row's box once it has stopped moving: rows glide to new places when the tree changes. */
async function settledBox(page: Page, name: string) {
  let last = await row(page, name).boundingBox();
  for (;;) {
    await page.waitForTimeout(50);
    const now = await row(page, name).boundingBox();
    if (now && last && now.x === last.x && now.y === last.y && now.height === last.height) return now;
    last = now;
  }
}

/** Drags one row onto another, at `at` of the target's height (the middle drops inside it). */
async function dragOnto(page: Page, from: string, to: string, at = 0.5) {
  const a = await settledBox(page, from);
  const b = await settledBox(page, to);
  await page.mouse.move(a.x + 40, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(a.x + 40, a.y + a.height / 2 + 10, { steps: 3 });
  await page.mouse.move(b.x + 40, b.y + b.height * at, { steps: 8 });
  await page.mouse.up();
}

describe('a new user in Chromium', () => {
  it('sets up "My Notes", builds a small tree by mouse and keyboard, and finds it again after a reload', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    expect(new URL(page.url()).pathname).toMatch(/^\/w\/[^/]+\/p\/[^/]+$/);
    await expect(page.getByRole('button', { name: 'Switch workspace' }).textContent()).resolves.toContain('My Notes');

    // A folder by mouse, named in place.
    await page.getByRole('button', { name: 'New folder' }).click();
    const folderName = tree(page).getByRole('textbox', { name: 'Rename' });
    await folderName.waitFor();
    await folderName.fill('Work');
    await page.keyboard.press('Enter');
    await row(page, 'Work').waitFor();

    // A page by mouse, renamed with F2 on its row.
    await page.getByRole('button', { name: 'New page', exact: true }).click();
    await row(page, 'Untitled').waitFor();
    await row(page, 'Untitled').focus();
    await renameFocused(page, 'Alpha');

    // A page by keyboard: the "New page" entry with Enter, then F2 on its row.
    await page.getByRole('button', { name: 'New page', exact: true }).focus();
    await page.keyboard.press('Enter');
    await row(page, 'Untitled').waitFor();
    await row(page, 'Untitled').focus();
    await renameFocused(page, 'Beta');

    // A third page inside the folder with the row's own button.
    await row(page, 'Work').hover();
    await page.getByRole('button', { name: 'New page in Work' }).click();
    await row(page, 'Untitled').waitFor();
    await row(page, 'Untitled').focus();
    await renameFocused(page, 'Gamma');

    // Drag Alpha into the folder.
    await dragOnto(page, 'Alpha', 'Work');
    await page.getByText('Moved to “Work”').waitFor();
    await expect.poll(async () => (await rowNames(page)).filter((name) => name.trim() !== '' && !/^(Inbox|Projects|Areas|Resources|Archives)$/.test(name.trim()) && !name.startsWith('  Welcome'))).toEqual([
      'Work',
      '  Gamma',
      '  Alpha',
      'Beta',
    ]);

    // Delete trashes Beta, the focus moves on, and Undo brings it back.
    await row(page, 'Beta').focus();
    await page.keyboard.press('Delete');
    await page.getByText('Moved to trash').waitFor();
    await expect(row(page, 'Beta').count()).resolves.toBe(0);
    // Beta was the last row, so the focus went to the row before it.
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Alpha');
    await page.locator('[data-sonner-toast]', { hasText: 'Moved to trash' }).getByRole('button', { name: 'Undo' }).click();
    await row(page, 'Beta').waitFor();

    const before = await rowNames(page);
    await page.reload();
    await row(page, 'Beta').waitFor({ timeout: 30000 });
    await expect.poll(() => rowNames(page)).toEqual(before);
  });

  it('names the toggle-sidebar shortcut in the toggle button\'s tooltip', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    const toggle = page.getByRole('button', { name: 'Collapse sidebar' });
    await expect(toggle.getAttribute('title')).resolves.toBeNull();
    // The pointer still rests where it docked the sidebar; a tooltip opens on the next arrival.
    await page.mouse.move(600, 300);
    await toggle.hover();
    const tip = page.getByRole('tooltip');
    await tip.waitFor({ state: 'attached' });
    await expect(tip.textContent()).resolves.toBe('Collapse sidebar (Ctrl+\\)');
    await expect(page.locator('[data-side] kbd').allTextContents()).resolves.toEqual(['Ctrl', '\\']);
  });

  it('draws the labels fully and the shortcut hints dimmed while docked, and drops them once the sidebar has collapsed to the rail', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    const title = row(page, 'Inbox').locator('[data-row-title]');
    await expect.poll(() => title.evaluate((element) => getComputedStyle(element).opacity)).toBe('1');
    // Each hint as drawn: its own opacity times that of every element around it inside the sidebar.
    const hints = page.getByRole('navigation', { name: 'Sidebar' }).locator('[data-hint] > span');
    const drawn = hints.evaluateAll((elements) =>
      elements.map((element) => {
        let opacity = 1;
        for (let at: Element | null = element; at && at.tagName !== 'NAV'; at = at.parentElement) opacity *= Number(getComputedStyle(at).opacity);
        return opacity;
      }),
    );
    await expect(drawn).resolves.toEqual([0.5, 0.5]);
    await page.getByRole('button', { name: 'Collapse sidebar' }).click();
    await page.locator('[data-sidebar-mode="collapsed"]').waitFor();
    await expect.poll(() => tree(page).locator('[data-row-title]').count()).toBe(0);
    // The rail keeps only the top-level rows.
    await expect(tree(page).locator('[role="treeitem"]:not([aria-level="1"])').count()).resolves.toBe(0);
  });

  it('walks the tree with the arrow keys, Home and End, and opens a folder with Arrow Right', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    const names = await rowNames(page);
    await row(page, names[0].trim()).focus();
    await page.keyboard.press('End');
    await expect(page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).resolves.toBe(names.at(-1)!.trim());
    await page.keyboard.press('Home');
    await page.keyboard.press('ArrowDown');
    await expect(page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).resolves.toBe(names[1].trim());
    // The first row is the Inbox, which the welcome pages open.
    await page.keyboard.press('Home');
    const inbox = row(page, 'Inbox');
    const open = await inbox.getAttribute('aria-expanded');
    await page.keyboard.press(open === 'true' ? 'ArrowLeft' : 'ArrowRight');
    await expect.poll(() => inbox.getAttribute('aria-expanded')).toBe(open === 'true' ? 'false' : 'true');
    // Exactly one row is in the tab order.
    await expect(tree(page).locator('[role="treeitem"][tabindex="0"]').count()).resolves.toBe(1);
  });

  it('opens a closed folder when a drag rests inside it, and Escape then cancels the drag without a move', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    const inbox = row(page, 'Inbox');
    if ((await inbox.getAttribute('aria-expanded')) === 'true') {
      await inbox.getByRole('button', { name: 'Collapse' }).click();
      await expect.poll(() => inbox.getAttribute('aria-expanded')).toBe('false');
    }
    const before = await rowNames(page);
    const a = await settledBox(page, 'Projects');
    const b = await settledBox(page, 'Inbox');
    await page.mouse.move(a.x + 40, a.y + a.height / 2);
    await page.mouse.down();
    await page.mouse.move(a.x + 40, a.y + a.height / 2 - 10, { steps: 3 });
    await page.mouse.move(b.x + 40, b.y + b.height / 2, { steps: 6 });
    await expect.poll(() => inbox.getAttribute('aria-expanded'), { timeout: 5000 }).toBe('true');
    await page.keyboard.press('Escape');
    await page.mouse.up();
    const after = await rowNames(page);
    // Only the folder's own children appeared; nothing moved.
    expect(after.filter((name) => !name.startsWith('  '))).toEqual(before.filter((name) => !name.startsWith('  ')));
    expect(after.filter((name) => name.trim() === 'Projects')).toEqual(['Projects']);
  });

  it('lets the floating copy of a dropped row settle and go away, and skips the settling when asked for less motion', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    // Record whether a settling copy ever appears, however briefly.
    const watchSettling = () =>
      page.evaluate(() => {
        const seen = { settled: false };
        (window as unknown as { seen: typeof seen }).seen = seen;
        new MutationObserver(() => {
          if (document.querySelector('[data-settling]')) seen.settled = true;
        }).observe(document.body, { subtree: true, childList: true });
      });
    const settled = () => page.evaluate(() => (window as unknown as { seen: { settled: boolean } }).seen.settled);
    const copies = () => page.locator('[data-drag-copy]').count();

    await watchSettling();
    await dragOnto(page, 'Projects', 'Areas');
    await page.getByText('Moved to “Areas”').waitFor();
    await expect.poll(copies).toBe(0);
    await expect(settled()).resolves.toBe(true);

    await page.emulateMedia({ reducedMotion: 'reduce' });
    await watchSettling();
    await dragOnto(page, 'Resources', 'Archives');
    await page.getByText('Moved to “Archives”').waitFor();
    await expect.poll(copies).toBe(0);
    await expect(settled()).resolves.toBe(false);
  });

  it('settles the floating copy onto the place the row ends up in, not where it is gliding from', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    // Record where the settling copy is sent: the transform it is given once it starts gliding.
    await page.evaluate(() => {
      const sent = { to: '' };
      (window as unknown as { sent: typeof sent }).sent = sent;
      new MutationObserver(() => {
        const copy = document.querySelector<HTMLElement>('[data-settling]');
        if (copy?.style.transition) sent.to = copy.style.transform;
      }).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['style'] });
    });
    // Archives goes up before Areas, gliding two rows up from where it was.
    await dragOnto(page, 'Archives', 'Areas', 0.1);
    await expect.poll(() => rowNames(page)).toEqual(['Inbox', '  Welcome to Norvane', '  Welcome canvas', 'Projects', 'Archives', 'Areas', 'Resources']);
    await expect.poll(() => page.locator('[data-drag-copy]').count()).toBe(0);
    const sent = await page.evaluate(() => (window as unknown as { sent: { to: string } }).sent.to);
    const [x, y] = /translate\((-?[\d.]+)px, (-?[\d.]+)px\)/.exec(sent)!.slice(1).map(Number);
    const archives = await settledBox(page, 'Archives');
    const indent = await row(page, 'Archives').evaluate((element) => parseFloat(getComputedStyle(element).paddingLeft));
    expect(y).toBeCloseTo(archives.y, 0);
    expect(x).toBeCloseTo(archives.x + indent + 16, 0);
  });

  it('starts a drag on touch after a held press and drops the page into a folder', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    const cdp = await session.context.newCDPSession(page);
    await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
    const a = await settledBox(page, 'Projects');
    const b = await settledBox(page, 'Areas');
    const at = (box: { x: number; y: number; height: number }) => [{ x: box.x + 40, y: box.y + box.height / 2 }];
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: at(a) });
    // The row dims once the held press has started the drag.
    await tree(page).locator('[data-dragging]').waitFor({ timeout: 5000 });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: at({ ...a, y: a.y + 10 }) });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: at(b) });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await page.getByText('Moved to “Areas”').waitFor();
    await expect.poll(async () => (await rowNames(page)).includes('  Projects')).toBe(true);
  });
});

