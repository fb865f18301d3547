import { afterEach, beforeEach, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { harnessModule, openBrowser, openHarness, type Session } from './support/browser';

// A paste far above the editor's stepping size, on a page of a real document manager (web/e2e/harness/modules/editor.ts).
const h = harnessModule('editor');

let session: Session;
beforeEach(async () => {
  session = await openBrowser();
  await session.context.grantPermissions(['clipboard-read', 'clipboard-write']);
});
afterEach(() => session.close());

const PARAGRAPHS = 40000;

describe('a paste of a long text', () => {
  it('takes typing right after it, and all of it is there after a reload', async () => {
    const page = await openHarness(session.context, inject('harnessUrl'));
    await h(page, 'mountEditor', 'w1', 'long-paste');
    await page.click('.page-editor');
    await h(page, 'setClipboard', await h(page, 'paragraphsText', PARAGRAPHS));
    await page.keyboard.press('Control+V');
    const progress: { state: string; done: number; total: number }[] = await h(page, 'waitForPasteDone', 80000);
    expect(progress.at(-1)).toEqual({ state: 'done', done: PARAGRAPHS, total: PARAGRAPHS });
    await page.keyboard.type(' and typed');
    const last = 'paragraph: Pasted paragraph ' + PARAGRAPHS + ' and typed';
    await expect.poll(() => page.evaluate(() => (window as any).harness.editor.outline().at(-1)), { timeout: 30000 }).toBe(last);
    expect(await h(page, 'flush')).toBe(true);

    await page.reload();
    await page.waitForSelector('body[data-ready="1"]', { state: 'attached' });
    await h(page, 'mountEditor', 'w1', 'long-paste');
    // A long page is read into the editor in steps after its first blocks.
    await expect.poll(() => h(page, 'blockCount'), { timeout: 60000 }).toBe(PARAGRAPHS);
    const stored: string[] = await h(page, 'storedOutline', 'ws:w1:page:long-paste');
    expect(stored.length).toBe(PARAGRAPHS);
    expect(stored.filter((line, i) => line !== 'paragraph: Pasted paragraph ' + (i + 1))).toEqual([last]);
  });

  /**
   * Tab A types "First", tab B opens the page with its caret after it, then A pastes `PASTED` paragraphs on a new
   * line: long enough that the paste's write into the document waits until it is drawn.
   */
  const PASTED = 6000;
  async function pastedBesideAnotherTab(name: string) {
    const a = await openHarness(session.context, inject('harnessUrl'));
    await h(a, 'mountEditor', 'w1', name);
    await a.click('.page-editor');
    await a.keyboard.type('First');
    expect(await h(a, 'flush')).toBe(true);
    const b = await openHarness(session.context, inject('harnessUrl'));
    await h(b, 'mountEditor', 'w1', name);
    await expect.poll(() => b.evaluate(() => (window as any).harness.editor.outline())).toEqual(['paragraph: First']);
    await b.click('.page-editor');
    await b.keyboard.press('End');
    await a.bringToFront();
    await h(a, 'setClipboard', await h(a, 'paragraphsText', PASTED));
    await a.keyboard.press('Enter');
    await a.keyboard.press('Control+V');
    await h(a, 'waitForPasteDone', 80000);
    return { a, b };
  }

  /** Both tabs come to show "First and B", the paste, and " and A" at its end. */
  async function expectBothEdits(...pages: Page[]): Promise<string[]> {
    const expected = ['paragraph: First and B', ...Array.from({ length: PASTED }, (_, i) => 'paragraph: Pasted paragraph ' + (i + 1))];
    expected[PASTED] += ' and A';
    const outline = (page: Page): Promise<string[]> => page.evaluate(() => (window as any).harness.editor.outline());
    for (const page of pages) {
      await expect.poll(async () => JSON.stringify(await outline(page)) === JSON.stringify(expected), { timeout: 30000 }).toBe(true);
    }
    return expected;
  }

  it("keeps another tab's edit made right after it, in both tabs and in the store", { timeout: 120000 }, async () => {
    const { a, b } = await pastedBesideAnotherTab('two-tabs');
    // At once, before the paste's tab pauses: its write into the document is still waiting for that.
    await a.keyboard.type(' and A');
    await b.keyboard.type(' and B');
    const expected = await expectBothEdits(a, b);
    expect(await h(a, 'flush')).toBe(true);
    expect(JSON.stringify(await h(a, 'storedOutline', 'ws:w1:page:two-tabs')) === JSON.stringify(expected)).toBe(true);
  });

  it('leaves the caret at the end of the paste when another tab edits the page before any key is typed', { timeout: 120000 }, async () => {
    const { a, b } = await pastedBesideAnotherTab('caret-stays');
    const end = { block: PASTED, offset: ('Pasted paragraph ' + PASTED).length };
    expect(await h(a, 'caretAt')).toEqual(end);
    await b.keyboard.type(' and B');
    await expect.poll(() => a.evaluate(() => (window as any).harness.editor.outline()[0]), { timeout: 30000 }).toBe('paragraph: First and B');
    expect(await h(a, 'caretAt')).toEqual(end);
    await a.keyboard.type(' and A');
    await expectBothEdits(a, b);
  });
});
