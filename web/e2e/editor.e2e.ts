import { afterEach, beforeEach, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { harnessModule, openBrowser, openHarness, readUntil, type Session } from './support/browser';

// The harness module web/e2e/harness/modules/editor.ts mounts the editor on a page of a real document manager.
const h = harnessModule('editor');

const EDITOR = '.page-editor';

let session: Session;
beforeEach(async () => {
  session = await openBrowser();
  await session.context.grantPermissions(['clipboard-read', 'clipboard-write']);
});
afterEach(() => session.close());

async function openEditor(pageId = 'p1'): Promise<Page> {
  const page = await openHarness(session.context, inject('harnessUrl'));
  await h(page, 'mountEditor', 'w1', pageId);
  await page.click(EDITOR);
  return page;
}

/** Waits until the editor's outline equals `expected`; returns what it holds at the end. */
const outlineBecomes = (page: Page, expected: string[], timeoutMs?: number): Promise<string[]> =>
  readUntil(page, () => h(page, 'outline'), expected, timeoutMs);

async function paste(page: Page, text: string, html?: string): Promise<void> {
  await h(page, 'setClipboard', text, html);
  await page.keyboard.press('Control+V');
}

describe('typing into a page', () => {
  it('keeps typed text after the page is reloaded', async () => {
    const page = await openEditor();
    await page.keyboard.type('Hello there');
    await page.keyboard.press('Enter');
    await page.keyboard.type('# Title');
    expect(await outlineBecomes(page, ['paragraph: Hello there', 'heading: Title'])).toEqual([
      'paragraph: Hello there',
      'heading: Title',
    ]);
    expect(await h(page, 'flush')).toBe(true);
    await page.reload();
    await page.waitForSelector('body[data-ready="1"]', { state: 'attached' });
    await h(page, 'mountEditor', 'w1', 'p1');
    expect(await outlineBecomes(page, ['paragraph: Hello there', 'heading: Title'])).toEqual([
      'paragraph: Hello there',
      'heading: Title',
    ]);
  });

  it('shows each of two pages of one browser the typing of the other', async () => {
    const a = await openEditor();
    const b = await openEditor();
    await a.click(EDITOR);
    await a.keyboard.type('from A');
    expect(await outlineBecomes(b, ['paragraph: from A'])).toEqual(['paragraph: from A']);
    await b.click(EDITOR);
    await b.keyboard.press('End');
    await b.keyboard.press('Enter');
    await b.keyboard.type('from B');
    expect(await outlineBecomes(a, ['paragraph: from A', 'paragraph: from B'])).toEqual([
      'paragraph: from A',
      'paragraph: from B',
    ]);
  });

  it('undoes a text shortcut with Backspace, leaving the typed text', async () => {
    const page = await openEditor();
    await page.keyboard.type('# ');
    expect(await outlineBecomes(page, ['heading: '])).toEqual(['heading: ']);
    await page.keyboard.press('Backspace');
    expect(await outlineBecomes(page, ['paragraph: # '])).toEqual(['paragraph: # ']);
  });
});

describe('pasting', () => {
  it('pastes one tab-separated row of three cells as text', async () => {
    const page = await openEditor();
    await paste(page, 'a\tb\tc');
    expect(await outlineBecomes(page, ['paragraph: a\tb\tc'])).toEqual(['paragraph: a\tb\tc']);
  });

  it('pastes two tab-separated rows as a table', async () => {
    const page = await openEditor();
    await paste(page, 'a\tb\nc\td');
    expect(await outlineBecomes(page, ['table: abcd'])).toEqual(['table: abcd']);
  });

  it('pastes "**x**" as bold text', async () => {
    const page = await openEditor();
    await paste(page, '**x**');
    expect(await outlineBecomes(page, ['paragraph: x'])).toEqual(['paragraph: x']);
    expect(await h(page, 'marksOf', 'x')).toEqual(['bold']);
  });

  it('pastes HTML as blocks, and as plain text with Ctrl+Shift+V', async () => {
    const page = await openEditor();
    await paste(page, 'Title', '<h1>Title</h1>');
    expect(await outlineBecomes(page, ['heading: Title'])).toEqual(['heading: Title']);
    await page.keyboard.press('Enter');
    await h(page, 'setClipboard', 'Plain', '<h1>Plain</h1>');
    await page.keyboard.press('Control+Shift+V');
    expect(await outlineBecomes(page, ['heading: Title', 'paragraph: Plain'])).toEqual(['heading: Title', 'paragraph: Plain']);
  });

  it('keeps hostile pasted HTML to the schema: no scripts, handlers or javascript: links', async () => {
    const page = await openEditor();
    const hostile =
      '<div data-pm-slice="0 0 []"><div data-node-type="blockContainer" data-id="x" data-text-color="red&quot; onclick=&quot;alert(1)">' +
      '<div data-content-type="paragraph" onmouseover="window.__owned=1"><a href="javascript:window.__owned=1">click</a>' +
      '<img src="x" onerror="window.__owned=1"></div></div></div>';
    await paste(page, 'click', hostile);
    expect(await outlineBecomes(page, ['paragraph: click'])).toEqual(['paragraph: click']);
    expect(await h(page, 'marksOf', 'click')).toEqual([]);
    expect(await page.evaluate(() => (window as unknown as { __owned?: number }).__owned)).toBeUndefined();
    expect(await page.locator(`${EDITOR} [onmouseover], ${EDITOR} [onerror], ${EDITOR} a[href^="javascript"]`).count()).toBe(0);
  });

  it('pastes 6000 paragraphs at once with progress told, and one Ctrl+Z undoes the whole paste', async () => {
    const page = await openEditor();
    await page.keyboard.type('before');
    await page.keyboard.press('Enter');
    const text: string = await h(page, 'paragraphsText', 6000);
    await paste(page, text);
    const progress: { state: string; done: number; total: number }[] = await h(page, 'waitForPasteDone');
    expect(progress[0]).toEqual({ state: 'start', done: 0, total: 6000 });
    // One transaction: nothing could be typed between its parts.
    expect(progress.map((entry) => entry.state)).toEqual(['start', 'progress', 'done']);
    expect(progress.at(-1)).toEqual({ state: 'done', done: 6000, total: 6000 });
    expect(await h(page, 'blockCount')).toBe(6001);
    expect(await h(page, 'isEditable')).toBe(true);
    await page.keyboard.press('Control+Z');
    expect(await outlineBecomes(page, ['paragraph: before', 'paragraph: '])).toEqual(['paragraph: before', 'paragraph: ']);
  });
});

describe('collapsing headings', () => {
  it('hides the blocks up to the next H1 or H2 and keeps that after a reload', async () => {
    const page = await openEditor();
    for (const line of ['## Two', 'under two', '### Three', 'under three', '## Next', 'after']) {
      await page.keyboard.type(line);
      await page.keyboard.press('Enter');
    }
    await page.locator(`${EDITOR} .collapse-button[aria-label="Collapse"]`).first().click();
    const hidden = page.locator(`${EDITOR} .block-hidden`);
    await expect.poll(() => hidden.count()).toBe(3);
    await expect.poll(() => page.locator(`${EDITOR} .collapse-count`).first().textContent()).toBe('3 blocks hidden');
    await expect
      .poll(() => page.locator(`${EDITOR} .collapse-button[aria-expanded="false"]`).getAttribute('aria-label'))
      .toBe('Expand, 3 blocks hidden');
    expect(await page.locator(`${EDITOR} [data-content-type="heading"]:visible`).allTextContents()).toEqual([
      'Two3 blocks hidden',
      'Next',
    ]);
    expect(await h(page, 'flush')).toBe(true);
    await page.reload();
    await page.waitForSelector('body[data-ready="1"]', { state: 'attached' });
    await h(page, 'mountEditor', 'w1', 'p1');
    await expect.poll(() => page.locator(`${EDITOR} .block-hidden`).count()).toBe(3);
  });
});

describe('long pages', () => {
  it('draws a long page in steps, and holds the steps while text is being composed', async () => {
    const page = await openHarness(session.context, inject('harnessUrl'));
    await h(page, 'mountEditor', 'w1', 'long', { blocks: 4000 });
    expect(await h(page, 'deferredCount')).toBeGreaterThan(0);
    await h(page, 'compose', 'start');
    const during: number = await h(page, 'deferredCount');
    // Several idle periods pass; none of them may draw under the composition.
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 1000)));
    expect(await h(page, 'deferredCount')).toBe(during);
    await h(page, 'compose', 'end');
    await expect.poll(() => h(page, 'deferredCount'), { timeout: 30000 }).toBe(0);
    expect(await h(page, 'blockCount')).toBe(4000);
  });

  it('keeps every block of a 10,000-block page typed into and copied from right after it opens', async () => {
    const page = await openHarness(session.context, inject('harnessUrl'));
    await h(page, 'mountEditor', 'w1', 'long', { blocks: 10000 });
    await page.click('.page-editor [data-content-type="paragraph"]');
    await page.keyboard.type('Q');
    // The block's text first, then the whole page.
    await page.keyboard.press('Control+A');
    await page.keyboard.press('Control+A');
    await page.keyboard.press('Control+C');
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    expect(copied).toContain('Block 0 the quick');
    expect(copied).toContain('Block 9998 the quick');
    expect(copied).toContain('const x9999 = 9999;');
    await expect.poll(() => h(page, 'deferredCount'), { timeout: 60000 }).toBe(0);
    const lines: string[] = await h(page, 'outline');
    expect(lines).toHaveLength(10000);
    expect(lines.filter((line) => line.includes('Q'))).toHaveLength(1);
    expect(await h(page, 'flush')).toBe(true);
    expect(await h(page, 'storedOutline', 'ws:w1:page:long')).toEqual(lines);
  });

  it('draws everything at once when the person types', async () => {
    const page = await openHarness(session.context, inject('harnessUrl'));
    await h(page, 'mountEditor', 'w1', 'long', { blocks: 4000 });
    expect(await h(page, 'deferredCount')).toBeGreaterThan(0);
    await page.click('.page-editor [data-content-type="paragraph"]');
    await page.keyboard.type('Q');
    await expect.poll(() => h(page, 'deferredCount'), { timeout: 30000 }).toBe(0);
    // The keystroke that drew everything still reached the page.
    expect((await h(page, 'outline')).filter((line: string) => line.includes('Q'))).toHaveLength(1);
  });
});
