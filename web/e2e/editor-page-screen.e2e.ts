import { afterEach, beforeEach, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import * as Y from 'yjs';
import { createNode } from '../src/documents/tree-changes';
import { openBrowser, type Session } from './support/browser';
import { seedStore } from './support/tab-channel';

// The page route of the real application: the page screen opens the page through the workspace's document
// manager and shows its title and the editor.

let session: Session;
beforeEach(async () => {
  session = await openBrowser();
});
afterEach(() => session.close());

const bytes = (doc: Y.Doc) => ['__bytes', Array.from(Y.encodeStateAsUpdate(doc))];

const seed = (page: Page, calls: [op: string, args: unknown[]][]) => seedStore(page, calls);

/** The stored state of a document, read from the owner tab's store as another tab would. */
async function storedText(page: Page, name: string): Promise<string> {
  const storeId = (await session.context.cookies()).find((c) => c.name.startsWith('qb_store_'))!.value;
  const state: number[] | null = await page.evaluate(
    ({ storeId, name }) =>
      new Promise<number[] | null>((resolve, reject) => {
        const channel = new BroadcastChannel('quillbranch:db-rpc');
        const id = 'read:' + Math.random();
        channel.onmessage = (event) => {
          if (event.data.t !== 'res' || event.data.id !== id) return;
          channel.close();
          if ('error' in event.data) reject(new Error(event.data.error));
          else resolve(event.data.result ? Array.from(event.data.result as Uint8Array) : null);
        };
        channel.postMessage({ t: 'req', s: storeId, id, op: 'loadDoc', args: [name] });
      }),
    { storeId, name },
  );
  const doc = new Y.Doc();
  if (state) Y.applyUpdate(doc, new Uint8Array(state));
  return doc.getXmlFragment('content').toString();
}

async function workspaceWithPage(): Promise<Page> {
  const page = await session.context.newPage();
  await page.goto(inject('baseUrl') + '/');
  await page.waitForSelector('[data-screen="setup"]', { timeout: 30000 });
  const index = new Y.Doc();
  index.getMap('settings').set('name', 'Notes');
  createNode(index, { id: 'plans', kind: 'page', title: 'Plans', parentId: null, userId: 'u1' });
  await seed(page, [
    ['setMeta', ['local_user', { id: 'u1', name: 'Me' }]],
    ['setMeta', ['workspaces', [{ id: 'w1', name: 'Notes', createdAt: 1 }]]],
    ['appendUpdates', ['ws:w1:index', [bytes(index)]]],
  ]);
  return page;
}

const editor = (page: Page) => page.locator('[data-screen="page"] .page-editor');

describe('the page route in Chromium', () => {
  it('shows the title and the editor, and keeps what was typed across a reload', async () => {
    const page = await workspaceWithPage();
    await page.goto(inject('baseUrl') + '/w/w1/p/plans');
    await editor(page).waitFor({ timeout: 30000 });
    await expect.poll(() => page.locator('[data-page-title]').textContent()).toBe('Plans');
    await editor(page).click();
    await page.keyboard.type('- first thing');
    await page.keyboard.press('Enter');
    await page.keyboard.type('second thing');
    await expect.poll(() => editor(page).locator('[data-content-type="bulletListItem"]').allTextContents()).toEqual(['first thing', 'second thing']);
    // The document manager writes shortly after the last change; reload once the text is stored.
    await expect.poll(() => storedText(page, 'ws:w1:page:plans'), { timeout: 15000 }).toContain('second thing');
    await page.reload();
    await editor(page).waitFor({ timeout: 30000 });
    await expect.poll(() => editor(page).locator('[data-content-type="bulletListItem"]').allTextContents()).toEqual(['first thing', 'second thing']);
  });

  it('opens the slash menu in the page and inserts a table from it', async () => {
    const page = await workspaceWithPage();
    await page.goto(inject('baseUrl') + '/w/w1/p/plans');
    await editor(page).waitFor({ timeout: 30000 });
    await editor(page).click();
    await page.keyboard.type('/');
    await page.getByRole('listbox', { name: 'Insert a block' }).waitFor({ state: 'visible' });
    await page.keyboard.type('tab');
    await expect.poll(() => page.locator('.slash-menu [role="option"][aria-selected="true"]').textContent()).toContain('Table');
    await page.keyboard.press('Enter');
    await expect.poll(() => editor(page).locator('table').count()).toBe(1);
    await expect.poll(() => storedText(page, 'ws:w1:page:plans'), { timeout: 15000 }).toContain('<table');
  });
});
