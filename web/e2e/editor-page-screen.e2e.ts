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

  it('opens every caret menu wholly inside the window on the last line of a page taller than it', async () => {
    const page = await workspaceWithPage();
    await page.goto(inject('baseUrl') + '/w/w1/p/plans');
    await editor(page).waitFor({ timeout: 30000 });
    await editor(page).click();
    for (let line = 1; line <= 60; line++) {
      await page.keyboard.type(`Line ${line}`);
      await page.keyboard.press('Enter');
    }
    const window = await page.evaluate(() => ({ width: innerWidth, height: innerHeight }));
    const scroller = page.locator('[data-screen="page"]');
    expect(await scroller.evaluate((element) => element.scrollHeight > element.clientHeight)).toBe(true);
    const inside = (box: { x: number; y: number; width: number; height: number }, outer: { x: number; y: number; width: number; height: number }) =>
      box.x >= outer.x - 0.5 && box.y >= outer.y - 0.5 && box.x + box.width <= outer.x + outer.width + 0.5 && box.y + box.height <= outer.y + outer.height + 0.5;
    const whole = { x: 0, y: 0, ...window };
    // The page menu has no other page to offer here, so there is no list to walk in it.
    for (const [typed, label, walk] of [
      ['/', 'Insert a block', true],
      ['@', 'Mention a page or date', true],
      ['[[', 'Link to a page', false],
      [':smi', 'Emoji', true],
    ] as const) {
      await page.keyboard.type(typed);
      const menu = page.getByRole('listbox', { name: label });
      await menu.waitFor({ state: 'visible' });
      await expect.poll(async () => inside((await menu.boundingBox())!, whole), { message: `${label} inside the window` }).toBe(true);
      // The editor names the open menu and its highlighted option for assistive technology.
      const menuId = await menu.getAttribute('id');
      expect(await editor(page).getAttribute('aria-controls')).toBe(menuId);
      if (walk) {
        // Up from the first option wraps to the last one, which the list scrolls into its own view.
        await expect.poll(() => menu.locator('[role="option"]').count()).toBeGreaterThan(1);
        await page.keyboard.press('ArrowUp');
        const active = menu.locator('[role="option"][aria-selected="true"]');
        await expect.poll(() => active.getAttribute('id')).toBe(await menu.locator('[role="option"]').last().getAttribute('id'));
        expect(await editor(page).getAttribute('aria-activedescendant')).toBe(await active.getAttribute('id'));
        const menuBox = (await menu.boundingBox())!;
        await expect.poll(async () => inside((await active.boundingBox())!, menuBox), { message: `${label}: the active option in view` }).toBe(true);
        expect(inside(menuBox, whole)).toBe(true);
      }
      await page.keyboard.press('Escape');
      await menu.waitFor({ state: 'hidden' });
      expect(await editor(page).getAttribute('aria-controls')).toBeNull();
      for (let i = 0; i < typed.length; i++) await page.keyboard.press('Backspace');
    }
  });
});
