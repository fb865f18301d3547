import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, inject, it } from 'vitest';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import * as Y from 'yjs';
import { createNode } from '../src/documents/tree-changes';
import { setLastOpened } from '../src/documents/user-doc';
import { openBrowser, type Session } from './support/browser';
import { seedStore } from './support/tab-channel';
import { startStaticServer } from './support/static-server';

let session: Session;
beforeEach(async () => {
  session = await openBrowser();
});
afterEach(() => session.close());

const screenOf = (page: Page) => page.locator('[data-screen]').first().getAttribute('data-screen');

async function waitForScreen(page: Page, screen: string) {
  await page.waitForSelector(`[data-screen="${screen}"]`, { timeout: 30000 });
}

function cookieName(baseUrl: string) {
  return `qb_store_http_${new URL(baseUrl).port}`;
}

describe('the web boot in Chromium', () => {
  it('starts a first run on the setup screen and remembers the new store in the cookie', async () => {
    const page = await session.context.newPage();
    await page.goto(inject('baseUrl') + '/');
    await waitForScreen(page, 'setup');
    expect(new URL(page.url()).pathname).toBe('/setup');
    const cookies = await session.context.cookies();
    const cookie = cookies.find((c) => c.name === cookieName(inject('baseUrl')));
    expect(cookie?.value).toMatch(/^[0-9a-f]{32}$/);
    expect(cookie?.sameSite).toBe('Strict');
  });

  it('asks the browser to keep its storage once at start, and once more when the first workspace is made', async () => {
    const page = await session.context.newPage();
    await page.addInitScript(() => {
      const storage = navigator.storage;
      const asked: string[] = [];
      (window as unknown as { asked: string[] }).asked = asked;
      const persisted = storage.persisted.bind(storage);
      const persist = storage.persist.bind(storage);
      storage.persisted = () => (asked.push('persisted'), persisted());
      storage.persist = () => (asked.push('persist'), persist());
    });
    await page.goto(inject('baseUrl') + '/');
    await waitForScreen(page, 'setup');
    const asked = () => page.evaluate(() => (window as unknown as { asked: string[] }).asked.filter((call) => call === 'persisted').length);
    await expect.poll(asked).toBe(1);
    await page.getByRole('button', { name: 'Create workspace' }).click();
    await waitForScreen(page, 'page');
    await expect.poll(asked).toBe(2);
  });

  it('opens the same store again in a second tab, which follows the first', async () => {
    const first = await session.context.newPage();
    await first.goto(inject('baseUrl') + '/');
    await waitForScreen(first, 'setup');
    const second = await session.context.newPage();
    await second.goto(inject('baseUrl') + '/');
    await waitForScreen(second, 'setup');
    const held = await second.evaluate(async () => (await navigator.locks.query()).held?.map((lock) => lock.name));
    expect(held).toContain('quillbranch:db');
  });

  it('shows the restart screen and opens nothing when the cookie names another store', async () => {
    const page = await session.context.newPage();
    await page.goto(inject('baseUrl') + '/');
    await waitForScreen(page, 'setup');
    await page.close();
    await session.context.addCookies([{ name: cookieName(inject('baseUrl')), value: 'e'.repeat(32), url: inject('baseUrl') }]);
    const again = await session.context.newPage();
    await again.goto(inject('baseUrl') + '/');
    await waitForScreen(again, 'browser-restart');
    await expect(again.getByText('Restart your browser to keep your notes safe').count()).resolves.toBe(1);
    const held = await again.evaluate(async () => (await navigator.locks.query()).held?.map((lock) => lock.name) ?? []);
    expect(held).not.toContain('quillbranch:db');
    // Once the user says the browser was restarted and no other tab holds the deleted store, the store found now
    // becomes this profile's store and opens.
    await again.getByRole('button', { name: 'I already restarted' }).click();
    await again.getByRole('button', { name: 'Yes, I restarted' }).click();
    await waitForScreen(again, 'setup');
    const cookie = (await session.context.cookies()).find((c) => c.name === cookieName(inject('baseUrl')));
    expect(cookie?.value).toMatch(/^[0-9a-f]{32}$/);
    expect(cookie?.value).not.toBe('e'.repeat(32));
  });

  it('keeps the restart screen while another tab still holds the deleted store', async () => {
    const first = await session.context.newPage();
    await first.goto(inject('baseUrl') + '/');
    await waitForScreen(first, 'setup');
    // The first tab finds its store deleted (its marker is gone) and tells the others.
    await first.evaluate(async () => (await navigator.storage.getDirectory()).removeEntry('.quillbranch-store-id'));
    await session.context.addCookies([{ name: cookieName(inject('baseUrl')), value: 'e'.repeat(32), url: inject('baseUrl') }]);
    const second = await session.context.newPage();
    await second.goto(inject('baseUrl') + '/');
    await waitForScreen(second, 'browser-restart');
    await first.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
    await second.getByRole('button', { name: 'I already restarted' }).click();
    await second.getByText('Another Norvane tab still holds the deleted notes.', { exact: false }).waitFor({ timeout: 30000 });
  });

  it('goes straight to the restart screen once a tab recorded the store as deleted', async () => {
    await session.context.addCookies([{ name: cookieName(inject('baseUrl')), value: 'deleted', url: inject('baseUrl') }]);
    const page = await session.context.newPage();
    await page.goto(inject('baseUrl') + '/');
    await waitForScreen(page, 'browser-restart');
  });

  it('keeps the chosen dark theme on the root once booted', async () => {
    const page = await session.context.newPage();
    await page.emulateMedia({ colorScheme: 'light' });
    await page.addInitScript(() => localStorage.setItem('quillbranch-theme', 'dark'));
    await page.goto(inject('baseUrl') + '/');
    await waitForScreen(page, 'setup');
    expect(await page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(true);
  });
});

const seed = (page: Page, storeId: string, calls: [op: string, args: unknown[]][]) => seedStore(page, calls, storeId);

const bytes = (doc: Y.Doc) => ['__bytes', Array.from(Y.encodeStateAsUpdate(doc))];

describe('the start resolution in Chromium', () => {
  it('opens the last page of the last workspace on the next start', async () => {
    const page = await session.context.newPage();
    await page.goto(inject('baseUrl') + '/');
    await waitForScreen(page, 'setup');
    const storeId = (await session.context.cookies()).find((c) => c.name === cookieName(inject('baseUrl')))!.value;
    const index = new Y.Doc();
    createNode(index, { id: 'notes', kind: 'page', title: 'Notes', parentId: null, userId: 'u1' });
    const user = new Y.Doc();
    setLastOpened(user, 'notes');
    await seed(page, storeId, [
      ['setMeta', ['local_user', { id: 'u1', name: 'Me' }]],
      ['setMeta', ['workspaces', [{ id: 'w0', name: 'Old', createdAt: 1 }, { id: 'w1', name: 'Work', createdAt: 2 }]]],
      ['setMeta', ['last_workspace', 'w1']],
      ['appendUpdates', ['ws:w1:index', [bytes(index)]]],
      ['appendUpdates', ['ws:w1:user:u1', [bytes(user)]]],
    ]);
    await page.goto(inject('baseUrl') + '/');
    await waitForScreen(page, 'page');
    expect(new URL(page.url()).pathname).toBe('/w/w1/p/notes');
  });
});

describe('the desktop build opened in a plain browser', () => {
  let server: { url: string; close(): Promise<void> };
  beforeAll(async () => {
    server = await startStaticServer(resolve(__dirname, '..', 'dist-desktop'));
  });
  afterAll(() => server.close());

  it('runs as a browser page instead of waiting for a host', async () => {
    const page = await session.context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(server.url + '/');
    await waitForScreen(page, 'setup');
    expect(errors).toEqual([]);
    expect(await screenOf(page)).toBe('setup');
  });
});
