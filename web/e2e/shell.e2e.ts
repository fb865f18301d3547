import { afterEach, beforeEach, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import * as Y from 'yjs';
import { createNode } from '../src/documents/tree-changes';
import { toggleFavorite } from '../src/documents/user-doc';
import { openBrowser, type Session } from './support/browser';
import { seedStore } from './support/tab-channel';
import { dismissAccessLost } from './support/app';

let session: Session;
beforeEach(async () => {
  session = await openBrowser();
});
afterEach(() => session.close());

const bytes = (doc: Y.Doc) => ['__bytes', Array.from(Y.encodeStateAsUpdate(doc))];

const seed = (page: Page, calls: [op: string, args: unknown[]][]) => seedStore(page, calls);

function workspaceIndex(name: string, pages: number, trashed: string[] = []): Y.Doc {
  const index = new Y.Doc();
  index.getMap('settings').set('name', name);
  let after: string | undefined;
  for (let i = 0; i < pages; i++) {
    const id = `${name.toLowerCase()}-${String(i).padStart(3, '0')}`;
    createNode(index, { id, kind: 'page', title: `${name} page ${i + 1}`, parentId: null, after, userId: 'u1', ...(trashed.includes(id) ? { trashedAt: 1 } : {}) });
    after = id;
  }
  return index;
}

function userDoc(favorites: string[]): Y.Doc {
  const user = new Y.Doc();
  for (const id of favorites) toggleFavorite(user, id);
  return user;
}

/** A fresh store holding the given workspaces, with the sidebar docked. */
async function seeded(
  workspaces: { id: string; name: string; pages: number; entry?: Record<string, unknown>; favorites?: string[]; trashed?: string[] }[],
): Promise<Page> {
  const page = await session.context.newPage();
  await page.goto(inject('baseUrl') + '/');
  await page.waitForSelector('[data-screen="setup"]', { timeout: 30000 });
  await page.evaluate(() => localStorage.setItem('qb:sidebar-collapsed', '0'));
  await seed(page, [
    ['setMeta', ['local_user', { id: 'u1', name: 'Me' }]],
    ['setMeta', ['workspaces', workspaces.map((w, i) => ({ id: w.id, name: w.name, createdAt: i + 1, ...w.entry }))]],
    ...workspaces.map((w) => ['appendUpdates', [`ws:${w.id}:index`, [bytes(workspaceIndex(w.name, w.pages, w.trashed))]]] as [string, unknown[]]),
    // A synced workspace with an account keeps the person's own document under the account's id.
    ...workspaces
      .filter((w) => w.favorites)
      .map((w) => ['appendUpdates', [`ws:${w.id}:user:${w.entry?.accountId ?? 'u1'}`, [bytes(userDoc(w.favorites!))]]] as [string, unknown[]]),
  ]);
  return page;
}

const tree = (page: Page) => page.getByRole('tree', { name: 'Pages and folders' });

/** Drags one favourite by the mouse onto another. */
async function dragFavorite(page: Page, from: string, onto: string): Promise<void> {
  const list = page.getByRole('list', { name: 'Favorite pages' });
  const a = (await list.getByRole('button', { name: from, exact: true }).boundingBox())!;
  const b = (await list.getByRole('button', { name: onto, exact: true }).boundingBox())!;
  await page.mouse.move(a.x + 30, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(b.x + 30, b.y + b.height / 2, { steps: 6 });
  await page.mouse.up();
}
const focusedText = (page: Page) => page.evaluate(() => document.activeElement?.textContent ?? null);
const focusedLabel = (page: Page) => page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? null);

describe('the workspace shell in Chromium', () => {
  it('renders fewer rows than a 250-page tree holds, and End still reaches the last page', async () => {
    const page = await seeded([{ id: 'w1', name: 'Big', pages: 250 }]);
    await page.goto(inject('baseUrl') + '/w/w1');
    await tree(page).getByRole('treeitem').first().waitFor({ timeout: 30000 });
    const rendered = await tree(page).getByRole('treeitem').count();
    expect(rendered).toBeGreaterThan(0);
    expect(rendered).toBeLessThan(250);
    await tree(page).getByRole('treeitem', { name: 'Big page 1', exact: true }).focus();
    await page.keyboard.press('End');
    await expect.poll(() => focusedLabel(page)).toBe('Big page 250');
    // Only some rows are drawn, so each tells its place among all its siblings.
    const last = tree(page).getByRole('treeitem', { name: 'Big page 250', exact: true });
    expect([await last.getAttribute('aria-posinset'), await last.getAttribute('aria-setsize')]).toEqual(['250', '250']);
    await page.keyboard.press('Home');
    await expect.poll(() => focusedLabel(page)).toBe('Big page 1');
  });

  it('draws only the rows in view on the workspace home of 250 pages, and scrolling brings the others', async () => {
    const page = await seeded([{ id: 'w1', name: 'Big', pages: 250 }]);
    await page.goto(inject('baseUrl') + '/w/w1');
    const rows = page.locator('[data-screen="workspace-home"] [data-rows] a');
    await rows.first().waitFor({ timeout: 30000 });
    const drawn = await rows.count();
    expect(drawn).toBeGreaterThan(0);
    expect(drawn).toBeLessThan(250);
    const firstShown = await rows.first().getAttribute('href');
    await page.locator('[data-screen="workspace-home"]').evaluate((home) => {
      const scroller = home.closest('.overflow-y-auto')!;
      scroller.scrollTop = scroller.scrollHeight;
    });
    await expect.poll(() => rows.first().getAttribute('href')).not.toBe(firstShown);
  });

  it('mounts the workspace anew when switching to another one', async () => {
    const page = await seeded([
      { id: 'w1', name: 'First', pages: 2 },
      { id: 'w2', name: 'Second', pages: 3 },
    ]);
    await page.goto(inject('baseUrl') + '/w/w1');
    await tree(page).getByRole('treeitem', { name: 'First page 1' }).waitFor({ timeout: 30000 });
    await page.evaluate(() => ((window as unknown as { oldShell: Element | null }).oldShell = document.querySelector('[data-sidebar-mode]')));
    await page.getByRole('button', { name: 'Switch workspace' }).click();
    await page.getByRole('menuitem', { name: 'Second' }).click();
    await tree(page).getByRole('treeitem', { name: 'Second page 3' }).waitFor();
    expect(new URL(page.url()).pathname).toBe('/w/w2');
    await expect(tree(page).getByRole('treeitem', { name: 'First page 1' }).count()).resolves.toBe(0);
    const same = await page.evaluate(() => (window as unknown as { oldShell: Element | null }).oldShell === document.querySelector('[data-sidebar-mode]'));
    expect(same).toBe(false);
  });

  it('shows "Workspace not found" for a workspace that is not on this device', async () => {
    const page = await seeded([{ id: 'w1', name: 'Only', pages: 1 }]);
    await page.goto(inject('baseUrl') + '/w/nowhere');
    await page.getByText('Workspace not found').waitFor({ timeout: 30000 });
    await page.getByText('This workspace does not exist on this device.').waitFor();
    await expect(page.getByRole('link', { name: 'Go to Norvane' }).count()).resolves.toBe(1);
  });

  it('shows the not-found screen with "Back to all pages" under a workspace and "Back to Norvane" elsewhere', async () => {
    const page = await seeded([{ id: 'w1', name: 'Only', pages: 1 }]);
    await page.goto(inject('baseUrl') + '/w/w1/no-such-screen');
    await page.waitForSelector('[data-screen="not-found"]', { timeout: 30000 });
    await page.getByText("This page doesn't exist, or it was deleted. Check the link and try again.").waitFor();
    await page.getByRole('link', { name: 'Back to all pages' }).click();
    await page.waitForSelector('[data-screen="workspace-home"]');
    expect(new URL(page.url()).pathname).toBe('/w/w1');

    await page.goto(inject('baseUrl') + '/nothing/here');
    await page.waitForSelector('[data-screen="not-found"]', { timeout: 30000 });
    await expect(page.getByRole('link', { name: 'Back to Norvane' }).count()).resolves.toBe(1);
  });

  it('resizes the docked sidebar with Shift+ArrowRight by 32 pixels and keeps the width', async () => {
    const page = await seeded([{ id: 'w1', name: 'Only', pages: 1 }]);
    await page.evaluate(() => localStorage.setItem('qb:sidebar-width', '500'));
    await page.goto(inject('baseUrl') + '/w/w1');
    const handle = page.getByRole('separator', { name: 'Resize sidebar' });
    await handle.waitFor({ timeout: 30000 });
    await expect(handle.getAttribute('aria-valuenow')).resolves.toBe('240');
    await handle.focus();
    await page.keyboard.press('Shift+ArrowRight');
    await expect.poll(() => handle.getAttribute('aria-valuenow')).toBe('272');
    await expect(page.evaluate(() => localStorage.getItem('qb:sidebar-width'))).resolves.toBe('272');
  });
});

describe('favourites in Chromium', () => {
  it('lists the favourites in order, moves one by dragging it onto another, and walks them with the keyboard', async () => {
    const page = await seeded([{ id: 'w1', name: 'Fav', pages: 3, favorites: ['fav-002', 'fav-000', 'fav-001'] }]);
    await page.goto(inject('baseUrl') + '/w/w1');
    const list = page.getByRole('list', { name: 'Favorite pages' });
    await list.waitFor({ timeout: 30000 });
    const order = () => list.getByRole('listitem').allTextContents();
    await expect(order()).resolves.toEqual(['Fav page 3', 'Fav page 1', 'Fav page 2']);
    await dragFavorite(page, 'Fav page 1', 'Fav page 3');
    await expect.poll(order).toEqual(['Fav page 1', 'Fav page 3', 'Fav page 2']);
    expect(new URL(page.url()).pathname).toBe('/w/w1');

    await list.getByRole('button', { name: 'Fav page 1', exact: true }).focus();
    await page.keyboard.press('End');
    await expect.poll(() => focusedText(page)).toBe('Fav page 2');
    await page.keyboard.press('ArrowUp');
    await expect.poll(() => focusedText(page)).toBe('Fav page 3');
    await page.keyboard.press('Enter');
    await page.waitForSelector('[data-screen="page"]', { timeout: 30000 });
    expect(new URL(page.url()).pathname).toBe('/w/w1/p/fav-002');
  });
});

describe('favourites with one of them in the trash', () => {
  it('moves the dragged favourite to the place of the row it was dropped on', async () => {
    const page = await seeded([{ id: 'w1', name: 'Fav', pages: 4, favorites: ['fav-000', 'fav-001', 'fav-002', 'fav-003'], trashed: ['fav-001'] }]);
    await page.goto(inject('baseUrl') + '/w/w1');
    const list = page.getByRole('list', { name: 'Favorite pages' });
    await list.waitFor({ timeout: 30000 });
    const order = () => list.getByRole('listitem').allTextContents();
    await expect(order()).resolves.toEqual(['Fav page 1', 'Fav page 3', 'Fav page 4']);
    await dragFavorite(page, 'Fav page 1', 'Fav page 4');
    await expect.poll(order).toEqual(['Fav page 3', 'Fav page 4', 'Fav page 1']);
    await dragFavorite(page, 'Fav page 1', 'Fav page 3');
    await expect.poll(order).toEqual(['Fav page 1', 'Fav page 3', 'Fav page 4']);
  });
});

describe('a read-only workspace in Chromium', () => {
  it('shows why instead of editing: the access banner, disabled creation and a Delete that trashes nothing', async () => {
    const page = await seeded([{ id: 'w1', name: 'Shared', pages: 2, entry: { server: true, accountId: 'a1', role: 'member', removed: true } }]);
    await page.goto(inject('baseUrl') + '/w/w1');
    await dismissAccessLost(page);
    await page.getByText('You no longer have access to Shared. This copy is read-only.').waitFor({ timeout: 30000 });
    await page.getByText('No access: read-only').waitFor();
    // The sidebar's and the workspace home's.
    const newPages = await page.getByRole('button', { name: 'New page', exact: true }).all();
    expect(newPages).toHaveLength(2);
    for (const newPage of newPages) {
      await expect(newPage.isDisabled()).resolves.toBe(true);
      await expect(newPage.getAttribute('title')).resolves.toBe('You no longer have access to this workspace');
    }
    await tree(page).getByRole('treeitem', { name: 'Shared page 1' }).focus();
    await page.keyboard.press('Delete');
    await page.keyboard.press('F2');
    await expect(tree(page).getByRole('treeitem').count()).resolves.toBe(2);
    await expect(tree(page).getByRole('textbox', { name: 'Rename' }).count()).resolves.toBe(0);

    // The page opens for reading: its editor takes no typing.
    await tree(page).getByRole('treeitem', { name: 'Shared page 1' }).click();
    const editor = page.locator('[data-screen="page"] .page-editor');
    await editor.waitFor({ timeout: 30000 });
    await expect.poll(() => editor.getAttribute('contenteditable')).toBe('false');
    await editor.click();
    await page.keyboard.type('typed anyway');
    expect(await editor.textContent()).not.toContain('typed anyway');
  });

  it('keeps the order of favourites as it is after removal from the workspace, and says why', async () => {
    const page = await seeded([{ id: 'w1', name: 'Gone', pages: 2, favorites: ['gone-000', 'gone-001'], entry: { server: true, accountId: 'a1', role: 'member', removed: true } }]);
    await page.goto(inject('baseUrl') + '/w/w1');
    await dismissAccessLost(page);
    const list = page.getByRole('list', { name: 'Favorite pages' });
    await list.waitFor({ timeout: 30000 });
    await dragFavorite(page, 'Gone page 2', 'Gone page 1');
    await page.getByText('You no longer have access to this workspace').first().waitFor();
    expect(await list.getByRole('listitem').allTextContents()).toEqual(['Gone page 1', 'Gone page 2']);
  });
});

describe('the narrow layout in Chromium', () => {
  it('shows the bottom bar on the workspace home, opens the Pages screen from it, and leaves it off a page', async () => {
    const page = await seeded([{ id: 'w1', name: 'Small', pages: 3 }]);
    await page.setViewportSize({ width: 390, height: 800 });
    await page.goto(inject('baseUrl') + '/w/w1');
    const bar = page.getByRole('navigation', { name: 'Primary' });
    await bar.waitFor({ timeout: 30000 });
    // The floating button and the workspace home's own.
    await expect(page.getByRole('button', { name: 'New page' }).count()).resolves.toBe(2);
    await bar.getByRole('button', { name: 'Pages' }).click();
    await page.waitForSelector('[data-screen="pages"]');
    await tree(page).getByRole('treeitem', { name: 'Small page 2' }).click();
    await page.waitForSelector('[data-screen="page"]', { timeout: 30000 });
    expect(new URL(page.url()).pathname).toBe('/w/w1/p/small-001');
    await expect(bar.count()).resolves.toBe(0);
  });

  it('keeps the Pages screen\'s scroll offset when coming back to it from another screen', async () => {
    const page = await seeded([{ id: 'w1', name: 'Long', pages: 80 }]);
    await page.setViewportSize({ width: 390, height: 700 });
    await page.goto(inject('baseUrl') + '/w/w1/pages');
    await tree(page).getByRole('treeitem').first().waitFor({ timeout: 30000 });
    const scroller = page.locator('[data-screen="pages"] [data-sidebar-scroll]');
    await scroller.evaluate((element) => (element.scrollTop = 600));
    await expect.poll(() => scroller.evaluate((element) => element.scrollTop)).toBe(600);
    const bar = page.getByRole('navigation', { name: 'Primary' });
    await bar.getByRole('button', { name: 'Search' }).click();
    await expect.poll(() => new URL(page.url()).pathname).toBe('/w/w1/search');
    await bar.getByRole('button', { name: 'Pages' }).click();
    await page.waitForSelector('[data-screen="pages"]');
    await expect.poll(() => page.locator('[data-screen="pages"] [data-sidebar-scroll]').evaluate((element) => element.scrollTop)).toBe(600);
  });
});
