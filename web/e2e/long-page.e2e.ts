import { afterEach, beforeEach, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { harnessModule, openBrowser, openHarness, type Session } from './support/browser';

// A page of 10,000 mixed blocks on a real document manager (web/e2e/harness/modules/editor.ts, the page of
// bench/editor.sh): far blocks stand as placeholders until they come near, and every edit must still reach all of them.
const h = harnessModule('editor');

const BLOCKS = 10000;
const LONG = 60000;

let session: Session;
beforeEach(async () => {
  session = await openBrowser();
  await session.context.grantPermissions(['clipboard-read', 'clipboard-write']);
});
afterEach(() => session.close());

/** Opens the long page in a new tab of the browser; the first tab writes it, later ones read it from the store. */
async function openLongPage(options: { write?: boolean; menus?: boolean } = {}): Promise<{ page: Page; original: string[] }> {
  const page = await openHarness(session.context, inject('harnessUrl'));
  await h(page, 'mountEditor', 'w1', 'long', { blocks: options.write === false ? undefined : BLOCKS, menus: options.menus });
  await expect.poll(() => h(page, 'blockCount'), { timeout: LONG }).toBe(BLOCKS);
  return { page, original: await h<string[]>(page, 'outline') };
}

/** The top-level block whose text holds `text`, as drawn: its editable block or its placeholder. */
const BLOCK_SELECTOR = '.page-editor [data-node-type="blockContainer"], .page-editor [data-deferred]';
const drawnBlock = (page: Page, text: string) => page.locator(BLOCK_SELECTOR, { hasText: text }).last();

/**
 * Scrolls to the block whose text holds `text` as a person drags the scroll bar: a far block may stand in a run of
 * placeholders out of layout, whose first one has the run's height, so the window goes to its share of that height
 * until the block is laid out there, and then to the block.
 */
async function scrollToBlock(page: Page, text: string): Promise<void> {
  await expect
    .poll(
      () =>
        page.evaluate(
          ([selector, text]) => {
            const drawn = [...document.querySelectorAll<HTMLElement>(selector)].filter((element) => element.textContent!.includes(text)).at(-1);
            const found = drawn?.closest<HTMLElement>('[data-deferred]') ?? drawn;
            if (!found) return false;
            if (found.getClientRects().length > 0) {
              found.scrollIntoView({ block: 'center' });
              return true;
            }
            let head = found.previousElementSibling;
            let before = 1;
            while (head && head.getClientRects().length === 0) {
              head = head.previousElementSibling;
              before++;
            }
            let after = 1;
            for (let next = found.nextElementSibling; next && next.getClientRects().length === 0; next = next.nextElementSibling) after++;
            if (!head) return false;
            const box = head.getBoundingClientRect();
            window.scrollTo(0, window.scrollY + box.top + (box.height * before) / (before + after) - window.innerHeight / 2);
            return false;
          },
          [BLOCK_SELECTOR, text] as const,
        ),
      { timeout: LONG },
    )
    .toBe(true);
}

/** Clicks just inside the start or the end of the line of the block's text. */
async function clickAtEdge(page: Page, text: string, edge: 'start' | 'end', modifiers: 'Shift'[] = []): Promise<void> {
  // Scrolled to as a person scrolls: a far block is drawn once its place comes into view.
  await scrollToBlock(page, text);
  const line = page.locator('.page-editor [data-content-type]').getByText(text).last();
  await line.scrollIntoViewIfNeeded();
  const box = (await line.boundingBox())!;
  await line.click({ modifiers, position: { x: edge === 'start' ? 1 : box.width - 2, y: box.height / 2 } });
}

const outlineOf = (page: Page): Promise<string[]> => h(page, 'outline');

/** Waits until the outline is `expected`, compared whole so that a miss does not print a diff of 10,000 lines. */
async function outlineBecomes(page: Page, expected: string[]): Promise<void> {
  await expect.poll(async () => JSON.stringify(await outlineOf(page)) === JSON.stringify(expected), { timeout: LONG }).toBe(true);
}

/** Ctrl+Z gives back the page as it was, in the editor and in the store. */
async function undoBringsBack(page: Page, original: string[]): Promise<void> {
  await page.keyboard.press('Control+Z');
  await outlineBecomes(page, original);
  expect(await h(page, 'flush')).toBe(true);
  expect(await h(page, 'storedOutline', 'ws:w1:page:long')).toEqual(original);
}

/** Whether the element's box lies at least partly inside the window. */
const inView = (page: Page, selector: string, text: string): Promise<boolean> =>
  page.evaluate(
    ([selector, text]) => {
      const found = [...document.querySelectorAll(selector)].find((element) => element.textContent!.includes(text));
      if (!found) return false;
      const box = found.getBoundingClientRect();
      return box.bottom > 0 && box.top < window.innerHeight;
    },
    [selector, text] as const,
  );

// Each mixed block's text starts with its number ("Block 17 the quick…", code blocks "const x7 = 7;").
const blockNumbers = (text: string): number[] => [...text.matchAll(/Block (\d+) the quick|const x(\d+) = /g)].map((m) => Number(m[1] ?? m[2]));

describe('a selection across far blocks', () => {
  // From the start of the first block to the end of the last, which stands far below as a placeholder.
  it.each([
    { how: 'Shift+Ctrl+End', extend: (page: Page) => page.keyboard.press('Shift+Control+End') },
    { how: 'Shift+click after the last block’s text', extend: (page: Page) => clickAtEdge(page, 'const x' + (BLOCKS - 1) + ' = ', 'end', ['Shift']) },
  ])('made with $how is replaced by typing, and undo brings every block back', async ({ extend }) => {
    const { page, original } = await openLongPage();
    await clickAtEdge(page, 'Block 0 the quick', 'start');
    await extend(page);
    await page.keyboard.type('Replaced');
    await outlineBecomes(page, ['heading: Replaced']);

    await undoBringsBack(page, original);
  });
});

describe('copying the whole page', () => {
  // On a long page that nobody has typed into, Chromium drops the second Ctrl+A's selection of the page while the
  // editor keeps it: the copy goes to the body, and the editor must still copy its own selection.
  it('puts every block on the clipboard in order after Ctrl+A twice', async () => {
    const { page } = await openLongPage();
    await drawnBlock(page, 'Block 1 the quick').click();
    // The first Ctrl+A selects the block's text, the second the page.
    await page.keyboard.press('Control+A');
    await page.keyboard.press('Control+A');
    await page.keyboard.press('Control+C');
    const text: string = await h(page, 'readClipboard');
    expect(blockNumbers(text)).toEqual(Array.from({ length: BLOCKS }, (_, i) => i));
    for (const line of ['## Block 0 the quick', 'Block 5001 the quick brown fox jumps over the lazy dog **bold**', '```ts\nconst x9999 = 9999;']) {
      expect(text).toContain(line);
    }
  });
});

describe('selecting every block', () => {
  /** Whether the drawn block holding `text` shows the look of a selected block. */
  const drawnSelected = (page: Page, text: string): Promise<boolean> =>
    page.evaluate(
      ([selector, text]) => {
        const block = [...document.querySelectorAll<HTMLElement>(selector)].filter((element) => element.textContent!.includes(text)).at(-1);
        return block !== undefined && getComputedStyle(block).backgroundColor === 'rgba(59, 130, 246, 0.18)';
      },
      ['.page-editor [data-content-type]', text] as const,
    );

  it('shows far blocks selected once scrolled to after Escape and Ctrl+A, and none after Escape again', async () => {
    const { page } = await openLongPage();
    await clickAtEdge(page, 'Block 0 the quick', 'start');
    expect(await drawnSelected(page, 'Block 0 the quick')).toBe(false);
    // Escape selects the caret's block as an object; Ctrl+A then selects every block of the page.
    await page.keyboard.press('Escape');
    await page.keyboard.press('Control+A');
    await expect.poll(() => drawnSelected(page, 'Block 0 the quick')).toBe(true);
    await scrollToBlock(page, 'Block 7001 the quick');
    await expect.poll(() => drawnSelected(page, 'Block 7001 the quick'), { timeout: LONG }).toBe(true);
    await page.keyboard.press('Escape');
    await expect.poll(() => drawnSelected(page, 'Block 7001 the quick')).toBe(false);
    expect(await drawnSelected(page, 'Block 0 the quick')).toBe(false);
  });
});

describe('finding text of the page', () => {
  it('finds a far block’s text with the browser’s find and shows it in the window', async () => {
    const { page } = await openLongPage();
    await drawnBlock(page, 'Block 0 the quick').click();
    // Ctrl+F opens the browser's find bar; the search itself is the browser's, as window.find does it.
    await page.keyboard.press('Control+F');
    const target = 'Block 8765 the quick';
    expect(await page.evaluate((text) => (window as unknown as { find: (text: string) => boolean }).find(text), target)).toBe(true);
    const found = await page.evaluate(() => {
      const node = getSelection()!.anchorNode!;
      const element = node instanceof Element ? node : node.parentElement!;
      // A placeholder holds a drawing of its block too; the found text must be in the block drawn for editing.
      const editable = Boolean(element.closest('[data-node-type="blockContainer"]')) && !element.closest('[data-deferred]');
      return { text: String(getSelection()), editable };
    });
    expect(found).toEqual({ text: target, editable: true });
    await expect.poll(() => inView(page, '.page-editor [data-node-type="blockContainer"]', target), { timeout: LONG }).toBe(true);
  });
});

describe('dragging a block', () => {
  it('moves the first block below the last one, keeping every other block', async () => {
    const { page, original } = await openLongPage({ menus: true });
    await drawnBlock(page, 'Block 0 the quick').hover();
    const grip = page.getByRole('button', { name: 'Drag to move, click for the menu' });
    await grip.waitFor({ state: 'visible' });
    const from = (await grip.boundingBox())!;
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + from.width / 2, from.y + 40, { steps: 4 });
    // Holding the block, the wheel scrolls to the page's end; once every placeholder is drawn the blocks stop
    // moving, and the last block stays where the wheel leaves it.
    const lastText = 'const x' + (BLOCKS - 1) + ' = ';
    const wheelToEnd = () =>
      expect
        .poll(
          async () => {
            await page.mouse.wheel(0, 50000);
            const atEnd = await page.evaluate(() => window.scrollY + window.innerHeight >= document.documentElement.scrollHeight - 2);
            return atEnd && inView(page, BLOCK_SELECTOR, lastText);
          },
          { timeout: LONG },
        )
        .toBe(true);
    await wheelToEnd();
    await expect.poll(() => h(page, 'deferredCount'), { timeout: LONG }).toBe(0);
    await wheelToEnd();
    const box = (await page.locator('.page-editor [data-content-type]', { hasText: lastText }).last().boundingBox())!;
    await page.mouse.move(box.x + 32, box.y + box.height * 0.8, { steps: 10 });
    await expect.poll(() => page.locator('.block-drop-indicator').isVisible()).toBe(true);
    await page.mouse.up();
    await outlineBecomes(page, [...original.slice(1), original[0]!]);
  });
});

describe('pasting into the long page', () => {
  it('undoes a paste of 6,000 paragraphs in one step', async () => {
    const { page, original } = await openLongPage();
    await drawnBlock(page, 'Block 1 the quick').click();
    await h(page, 'placeCaret', 5001);
    const PASTED = 6000;
    await h(page, 'setClipboard', await h(page, 'paragraphsText', PASTED));
    await page.keyboard.press('Control+V');
    const progress: { state: string }[] = await h(page, 'waitForPasteDone', LONG);
    expect(progress.at(-1)?.state).toBe('done');
    // Each pasted paragraph is a block of its own after the caret's block.
    const pasted = await outlineOf(page);
    expect(pasted.slice(0, 5002)).toEqual(original.slice(0, 5002));
    expect(pasted.slice(5002, 5002 + PASTED)).toEqual(Array.from({ length: PASTED }, (_, i) => 'paragraph: Pasted paragraph ' + (i + 1)));
    expect(pasted.slice(5002 + PASTED)).toEqual(original.slice(5002));

    await undoBringsBack(page, original);
  });
});

describe('a far block edited from another tab', () => {
  it('shows the edit once scrolled to', async () => {
    const { page: a } = await openLongPage();
    expect(await h(a, 'flush')).toBe(true);
    const { page: b } = await openLongPage({ write: false });
    await drawnBlock(b, 'Block 0 the quick').click();
    await h(b, 'placeCaret', 6001);
    await b.keyboard.type(' edited in B');

    const edited = 'Block 6001 the quick brown fox jumps over the lazy dog bold edited in B';
    await expect.poll(async () => (await outlineOf(a))[6001], { timeout: LONG }).toBe('paragraph: ' + edited);
    expect(await inView(a, BLOCK_SELECTOR, 'Block 6001 the quick')).toBe(false);
    await scrollToBlock(a, 'Block 6001 the quick');
    await expect.poll(() => inView(a, BLOCK_SELECTOR, edited), { timeout: LONG }).toBe(true);
  });
});

describe('moving the caret through the long page', () => {
  /** The number of the block the caret stands in, and whether that block is drawn for editing there. */
  const caret = (page: Page) =>
    page.evaluate(() => {
      const node = getSelection()!.focusNode;
      const element = node instanceof Element ? node : node?.parentElement;
      const container = element?.closest<HTMLElement>('[data-node-type="blockContainer"]');
      const match = /Block (\d+) the quick|const x(\d+) = /.exec(container?.textContent ?? '');
      const box = container?.getBoundingClientRect();
      return {
        block: match ? Number(match[1] ?? match[2]) : -1,
        editable: Boolean(container) && !element!.closest('[data-deferred]') && Boolean(element!.closest('[contenteditable="true"]')),
        inView: Boolean(box && box.bottom > 0 && box.top < window.innerHeight),
      };
    });

  it('steps block by block with the arrows, a page at a time with Page Up/Down, and to either end', async () => {
    const { page } = await openLongPage();
    await clickAtEdge(page, 'Block 150 the quick', 'start');
    await page.keyboard.type('x');
    // Down from the blocks drawn at first into the ones that stood as placeholders, a line a key (a block's text
    // may take two): the caret stands in every block on its way, each drawn for editing and in the window.
    const steps = async (key: string, presses: number): Promise<number> => {
      let at = (await caret(page)).block;
      const start = at;
      for (let i = 0; i < presses; i++) {
        await page.keyboard.press(key);
        const now = await caret(page);
        const moved = Math.abs(now.block - at);
        expect({ ...now, moved: moved <= 1 }).toEqual({ block: now.block, editable: true, inView: true, moved: true });
        at = now.block;
      }
      return Math.abs(at - start);
    };
    expect(await steps('ArrowDown', 180)).toBeGreaterThan(90);
    expect(await steps('ArrowUp', 40)).toBeGreaterThan(20);

    // A page down moves the caret by about a window's worth of blocks, never past a run of far ones.
    let at = (await caret(page)).block;
    for (const key of ['PageDown', 'PageDown', 'PageDown', 'PageUp', 'PageDown']) {
      await page.keyboard.press(key);
      const now = await caret(page);
      const moved = key === 'PageDown' ? now.block - at : at - now.block;
      expect({ ...now, far: moved > 60, stuck: moved < 5 }).toEqual({ block: now.block, editable: true, inView: true, far: false, stuck: false });
      at = now.block;
    }

    await page.keyboard.press('Control+End');
    await expect.poll(() => caret(page), { timeout: LONG }).toEqual({ block: BLOCKS - 1, editable: true, inView: true });
    for (let i = 1; i <= 3; i++) await page.keyboard.press('ArrowUp');
    await expect.poll(() => caret(page)).toEqual({ block: BLOCKS - 4, editable: true, inView: true });
    await page.keyboard.press('Control+Home');
    await expect.poll(() => caret(page), { timeout: LONG }).toEqual({ block: 0, editable: true, inView: true });
  });
});

describe('typing far down a long page', () => {
  it('keeps the far blocks folded at their height with nothing inside laid out, and no content skipped', async () => {
    const page = await openHarness(session.context, inject('harnessUrl'));
    await h(page, 'mountEditor', 'w1', 'typing', { blocks: 1000 });
    await expect.poll(() => h(page, 'blockCount'), { timeout: LONG }).toBe(1000);
    await h(page, 'placeCaret', 990);
    await page.keyboard.type('typed');
    const folded = () =>
      page.evaluate(() => {
        const all = [...document.querySelectorAll<HTMLElement>('.page-editor [data-deferred][data-folded]')];
        const laidOut = all.filter((element) => element.getClientRects().length > 0);
        const heights = laidOut.map((element) => {
          const style = element.style;
          const given = element.dataset.run !== undefined ? style.getPropertyValue('--run-height') : style.containIntrinsicSize.split(' ').at(-1)!;
          return Math.abs(element.offsetHeight - parseFloat(given)) <= 1;
        });
        return {
          folded: all.length > 0,
          atTheirHeight: heights.every(Boolean),
          contentLaidOut: laidOut.some((element) => [...element.querySelectorAll('*')].some((inner) => inner.getClientRects().length > 0)),
          // Skipped content anywhere in the editor makes the browser's own work on each keystroke grow with the
          // text before the caret.
          skipped: [...document.querySelectorAll('.page-editor, .page-editor *')].filter((element) => getComputedStyle(element).contentVisibility !== 'visible').length,
        };
      });
    await expect.poll(folded, { timeout: LONG }).toEqual({ folded: true, atTheirHeight: true, contentLaidOut: false, skipped: 0 });
    expect((await outlineOf(page)).filter((line) => line.includes('typed'))).toHaveLength(1);
  });
});
