import { afterEach, beforeEach, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { harnessModule, openBrowser, openHarness, type Session } from './support/browser';

// The harness module web/e2e/harness/modules/documents.ts runs in the page; these helpers call it.
const h = harnessModule('documents');

const PAGE = 'ws:w1:page:p1';

/** A tab with the store open and a document manager for workspace w1. */
async function openTab(options: { flushIntervalMs?: number; writesNeverSettle?: boolean } = {}): Promise<Page> {
  const page = await openHarness(session.context, inject('harnessUrl'));
  expect(await h(page, 'openStore')).toEqual({ mode: 'persistent' });
  await h(page, 'openManager', 'w1', options);
  return page;
}

let session: Session;
beforeEach(async () => {
  session = await openBrowser();
});
afterEach(() => session.close());

describe('documents shared between two tabs in Chromium', () => {
  it('carries an edit in tab A to the same page loaded in tab B, and stores it', async () => {
    const a = await openTab();
    const b = await openTab();
    await h(a, 'pageText', 'w1', 'p1');
    await h(b, 'pageText', 'w1', 'p1');
    await h(a, 'typeInPage', 'w1', 'p1', 'hello from A');
    expect(await h(b, 'waitForPageText', 'w1', 'p1', 'hello from A')).toBe('hello from A');
    expect(await h(a, 'flushAll')).toBe(true);
    expect(await h(b, 'storedText', PAGE)).toBe('hello from A');
    // B does not own the store; its write travels to A's worker.
    await h(b, 'typeInPage', 'w1', 'p1', ', and B');
    expect(await h(a, 'waitForPageText', 'w1', 'p1', 'hello from A, and B')).toBe('hello from A, and B');
    expect(await h(b, 'flushAll')).toBe(true);
    expect(await h(a, 'storedText', PAGE)).toBe('hello from A, and B');
  });

  it('keeps an edit of tab A, whose write never lands before it closes, and the edits tab B made on top of it', async () => {
    const a = await openTab({ writesNeverSettle: true });
    const b = await openTab();
    await h(a, 'pageText', 'w1', 'p1');
    await h(b, 'pageText', 'w1', 'p1');
    await h(a, 'typeInPage', 'w1', 'p1', 'draft from A');
    expect(await h(b, 'waitForPageText', 'w1', 'p1', 'draft from A')).toBe('draft from A');
    await h(b, 'replaceInPage', 'w1', 'p1', 5, ' edited in B');
    expect(await h(b, 'flushAll')).toBe(true);
    await a.close();
    const c = await openTab();
    expect(await h(c, 'storedText', PAGE)).toBe('draft edited in B');
  });

  it('gives tab B, opening the page later, the edits tab A has not stored yet', async () => {
    // A long batch delay keeps A's edit out of the store for the whole test.
    const a = await openTab({ flushIntervalMs: 600000 });
    await h(a, 'typeInPage', 'w1', 'p1', 'unsaved');
    const b = await openTab();
    expect(await h(b, 'waitForPageText', 'w1', 'p1', 'unsaved')).toBe('unsaved');
    expect(await h(b, 'storedText', PAGE)).toBe('');
  });

  it('lists both workspaces when two tabs create one at the same moment', async () => {
    const a = await openTab();
    const b = await openTab();
    const names = ['A1', 'A2', 'A3', 'B1', 'B2', 'B3'];
    await Promise.all([
      ...names.filter((n) => n.startsWith('A')).map((n) => h(a, 'createWorkspace', n)),
      ...names.filter((n) => n.startsWith('B')).map((n) => h(b, 'createWorkspace', n)),
    ]);
    expect(((await h(a, 'listWorkspaceNames')) as string[]).sort()).toEqual(names);
    expect(((await h(b, 'listWorkspaceNames')) as string[]).sort()).toEqual(names);
  });

  it('creates one local user when two tabs ask at the same moment', async () => {
    const a = await openTab();
    const b = await openTab();
    const [first, second] = await Promise.all([h(a, 'ensureLocalUser'), h(b, 'ensureLocalUser')]);
    expect(first).toEqual(second);
    expect(first).toMatchObject({ name: 'Me' });
  });

  it('stores an edit made just before the tab closes, through the close hook\'s flush', async () => {
    const a = await openTab();
    expect(await h(a, 'typeAndFlush', 'w1', 'p1', 'last words')).toBe(true);
    await a.close();
    const b = await openTab();
    expect(await h(b, 'storedText', PAGE)).toBe('last words');
  });
});
