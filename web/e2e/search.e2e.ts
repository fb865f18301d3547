import { afterEach, beforeEach, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { harnessModule, openBrowser, openHarness, type Session } from './support/browser';

// The harness module web/e2e/harness/modules/search.ts runs in the page; this helper calls it.
const h = harnessModule('search');

let session: Session;
beforeEach(async () => {
  session = await openBrowser();
});
afterEach(() => session.close());

describe('search and links in Chromium, through the document manager, the store client and the data worker', () => {
  it('finds a word typed with the keyboard into the block editor', async () => {
    const page = await openHarness(session.context, inject('harnessUrl'));
    await h(page, 'openStore');
    await h(page, 'addPage', 'w1', 'pageA', 'Garden notes');
    await h(page, 'mountEditor', 'w1', 'pageA');
    await page.click('#search-editor .page-editor');
    await page.keyboard.type('wombats dig');
    // Both words: under load the index may catch the block between the two, and must then catch up.
    const elapsed = (await h(page, 'msUntilFound', 'w1', 'wombats dig', 'pageA')) as number;
    // Found at all within the poll; how fast (the two-second goal) is measured by bench/search.sh, not here.
    expect(elapsed).toBeGreaterThanOrEqual(0);
    const hits = (await h(page, 'search', 'w1', 'wombats')) as { pageId: string; blockId: string | null; snippet: string }[];
    expect(hits).toEqual([expect.objectContaining({ pageId: 'pageA', snippet: 'wombats dig' })]);
    expect(hits[0].blockId).toMatch(/^[A-Za-z0-9_-]{21}$/);
  });

  it('finds a word typed into a page document', async () => {
    const page = await openHarness(session.context, inject('harnessUrl'));
    expect(await h(page, 'openStore')).toEqual({ mode: 'persistent' });
    await h(page, 'addPage', 'w1', 'pageA', 'Garden notes');
    await h(page, 'writeParagraph', 'w1', 'pageA', 'Tomatoes and ');
    expect(await h(page, 'msUntilFound', 'w1', 'tomatoes', 'pageA')).toBeGreaterThanOrEqual(0);

    await h(page, 'typeText', 'w1', 'pageA', 'quokka');
    const elapsed = (await h(page, 'msUntilFound', 'w1', 'quokka', 'pageA')) as number;
    // Found at all within the poll; how fast (the two-second goal) is measured by bench/search.sh, not here.
    expect(elapsed).toBeGreaterThanOrEqual(0);
    const hits = (await h(page, 'search', 'w1', 'quokka')) as { pageId: string; blockId: string | null; snippet: string }[];
    expect(hits).toEqual([expect.objectContaining({ pageId: 'pageA', snippet: 'Tomatoes and quokka' })]);
    expect(hits[0].blockId).not.toBeNull();
  });

  it("lists page A in page B's backlinks once A links to B, and tells the page the links changed", async () => {
    const page = await openHarness(session.context, inject('harnessUrl'));
    await h(page, 'openStore');
    await h(page, 'addPage', 'w1', 'pageA', 'Alpha');
    await h(page, 'addPage', 'w1', 'pageB', 'Beta');
    await h(page, 'writeParagraph', 'w1', 'pageA', 'see @pageB soon');
    const links = await h(page, 'waitForBacklinks', 'w1', 'pageB', 1);
    expect(links).toEqual([expect.objectContaining({ sourceId: 'pageA', kind: 1, context: 'see Beta soon' })]);
    expect(((await h(page, 'linkEventsOf', 'w1')) as number[]).length).toBeGreaterThan(0);
  });

  it('keeps the index across a reload of the page', async () => {
    let page = await openHarness(session.context, inject('harnessUrl'));
    await h(page, 'openStore');
    await h(page, 'addPage', 'w1', 'pageA', 'Kept');
    await h(page, 'writeParagraph', 'w1', 'pageA', 'persimmon');
    expect(await h(page, 'msUntilFound', 'w1', 'persimmon', 'pageA')).toBeGreaterThanOrEqual(0);
    await page.close();

    page = await openHarness(session.context, inject('harnessUrl'));
    await h(page, 'openStore');
    expect(await h(page, 'search', 'w1', 'persimmon')).toEqual([expect.objectContaining({ pageId: 'pageA' })]);
  });

  it('treats a hostile query as words', async () => {
    const page = await openHarness(session.context, inject('harnessUrl'));
    await h(page, 'openStore');
    await h(page, 'addPage', 'w1', 'pageA', 'Plain');
    await h(page, 'writeParagraph', 'w1', 'pageA', 'table drop');
    expect(await h(page, 'msUntilFound', 'w1', 'drop', 'pageA')).toBeGreaterThanOrEqual(0);
    for (const query of [`'; DROP TABLE search_fts; --`, `title:plain OR x`, `NEAR(table drop)`, `"`]) {
      expect(Array.isArray(await h(page, 'search', 'w1', query))).toBe(true);
    }
    expect(await h(page, 'msUntilFound', 'w1', 'table', 'pageA')).toBeGreaterThanOrEqual(0);
  });
});
