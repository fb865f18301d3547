import { afterEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { firstStart, newPage, pageEditor, row } from './support/app';
import { openBrowser, type Session } from './support/browser';

// The graph screen of the real application over a workspace whose pages link each other: drawn with WebGL where
// the browser has it, as a sortable list where it does not or by choice; a page opens from either.

let session: Session | null = null;
afterEach(async () => {
  await session?.close();
  session = null;
});

/** "Journal notes" links "Travel plans" and "Packing list"; "Travel plans" sits in the Inbox. */
async function linkedWorkspace(page: Page) {
  await firstStart(page);
  await row(page, 'Inbox').hover();
  await newPage(page, 'New page in Inbox', 'Travel plans');
  await newPage(page, 'New page', 'Journal notes');
  await pageEditor(page).click();
  await page.keyboard.type('[[trav');
  const menu = page.getByRole('listbox', { name: 'Link to a page' });
  await menu.getByRole('option', { name: /Travel plans/ }).click();
  await expect.poll(() => pageEditor(page).locator('.page-mention').textContent()).toContain('Travel plans');
  await pageEditor(page).click();
  await page.keyboard.press('End');
  await page.keyboard.press('Enter');
  await page.keyboard.type('[[Packing list');
  await menu.getByRole('option', { name: 'Create page “Packing list”' }).click();
  await row(page, 'Packing list').waitFor();
  await expect.poll(() => pageEditor(page).locator('.page-mention').allTextContents()).toEqual([
    expect.stringContaining('Travel plans'),
    expect.stringContaining('Packing list'),
  ]);
}

const list = (page: Page) => page.locator('[data-graph-list] table');
const rowTitles = (page: Page) => list(page).locator('tbody tr td:first-child').allTextContents();
const rowOf = (page: Page, title: string) => list(page).locator('tbody tr', { hasText: title });

async function openGraph(page: Page) {
  await page.getByRole('link', { name: 'Graph', exact: true }).click();
  await page.locator('[data-screen="graph"]').waitFor();
}

describe('the graph screen in Chromium', () => {
  it('draws the linked pages with WebGL, settles the layout and lists the same pages by choice', async () => {
    session = await openBrowser({ args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'] });
    const page = await session.context.newPage();
    await linkedWorkspace(page);
    await openGraph(page);
    expect(await page.evaluate(() => Boolean(document.createElement('canvas').getContext('webgl2') ?? document.createElement('canvas').getContext('webgl')))).toBe(true);

    const canvas = page.locator('[data-graph-canvas]');
    await page.locator('[data-graph-canvas][data-layout="settled"]').waitFor({ timeout: 30000 });
    expect(await canvas.locator('canvas').count()).toBeGreaterThan(0);
    await expect.poll(() => page.getByRole('status').filter({ hasText: /pages?, \d+ links?/ }).textContent(), { timeout: 20000 }).toMatch(/^\d+ pages, [1-9]\d* links?$/);
    const legend = page.getByRole('list', { name: 'Legend' });
    await expect.poll(() => legend.textContent()).toContain('Inbox');

    // Finding a page centres the camera on it; a click there opens it. Clicks are spaced so that two of them never
    // count as a double click, which centres instead of opening.
    await page.getByRole('textbox', { name: 'Find a page in the graph' }).fill('travel');
    await page.keyboard.press('Enter');
    const box = (await canvas.boundingBox())!;
    await expect
      .poll(
        async () => {
          await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
          return new URL(page.url()).pathname;
        },
        { interval: 600, timeout: 20000 },
      )
      .toMatch(/^\/w\/[^/]+\/p\/[^/]+$/);
    await expect.poll(() => page.locator('[data-page-title]').textContent()).toBe('Travel plans');

    await page.goBack();
    await page.getByRole('button', { name: 'List view' }).click();
    await expect.poll(() => rowOf(page, 'Journal notes').locator('td').allTextContents(), { timeout: 20000 }).toEqual(['Journal notes', '', '0', '2']);
    expect(await rowOf(page, 'Travel plans').locator('td').allTextContents()).toEqual(['Travel plans', 'Inbox', '1', '0']);
  });

  it('opens the local graph beside a page with its neighbours, the pages linking here and the full graph', async () => {
    session = await openBrowser({ args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'] });
    const page = await session.context.newPage();
    await page.setViewportSize({ width: 1280, height: 800 });
    await linkedWorkspace(page);
    await page.getByRole('button', { name: 'Local graph', exact: true }).click();
    const panel = page.locator('aside[data-local-graph="docked"]');
    await panel.locator('[data-graph-canvas][data-layout="settled"]').waitFor({ timeout: 30000 });
    await expect.poll(() => panel.locator('[data-neighbours] li').allTextContents(), { timeout: 20000 }).toEqual(expect.arrayContaining(['Travel plans', 'Packing list']));
    expect(await panel.locator('[data-local-count]').textContent()).toBe('3 pages, 2 links');
    expect(await page.getByRole('button', { name: 'Local graph', exact: true }).getAttribute('aria-pressed')).toBe('true');
    expect(await page.evaluate(() => localStorage.getItem('zq:local-graph-open'))).toBe('1');

    // The panel follows the page: on Travel plans, Journal notes links here.
    await row(page, 'Travel plans').click();
    await expect.poll(() => page.locator('[data-page-title]').textContent()).toBe('Travel plans');
    await panel.getByRole('tab', { name: /Linked from/ }).click();
    await expect.poll(() => panel.locator('[data-source]').allTextContents(), { timeout: 20000 }).toEqual([expect.stringContaining('Journal notes')]);

    await panel.getByRole('tab', { name: 'Graph' }).click();
    await panel.getByRole('link', { name: 'Open full graph' }).click();
    await page.locator('[data-screen="graph"]').waitFor();
    expect(new URL(page.url()).searchParams.get('focus')).toBeTruthy();
  });

  it('falls back to the list without WebGL, sorts it by each column and opens a page from it', async () => {
    session = await openBrowser();
    const page = await session.context.newPage();
    // No WebGL in this browser: the screen starts on the list and says why when the graph is asked for.
    await page.addInitScript(() => {
      const original = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement, kind: string, ...rest: unknown[]) {
        return kind.startsWith('webgl') || kind === 'experimental-webgl' ? null : original.call(this, kind as '2d', ...(rest as []));
      } as typeof original;
    });
    await linkedWorkspace(page);
    await openGraph(page);
    await list(page).waitFor();
    await page.getByRole('button', { name: 'Graph view' }).click();
    await page.getByText('Graph needs WebGL').waitFor();
    await list(page).waitFor();

    // Links in, most first, by default; ties by title.
    // The link index takes the last edit in once the page is saved, and the list follows it.
    await expect.poll(() => rowOf(page, 'Travel plans').locator('td').allTextContents(), { timeout: 20000 }).toEqual(['Travel plans', 'Inbox', '1', '0']);
    const cells = await list(page).locator('tbody tr').evaluateAll((rows) => rows.map((r) => Array.from(r.children, (c) => c.textContent ?? '')));
    const byLinksIn = [...cells].sort((a, b) => Number(b[2]) - Number(a[2]) || a[0].localeCompare(b[0], undefined, { sensitivity: 'base' }));
    expect(cells.map((c) => c[0])).toEqual(byLinksIn.map((c) => c[0]));
    expect(cells.findIndex((c) => c[0] === 'Travel plans')).toBeLessThan(cells.findIndex((c) => c[0] === 'Journal notes'));
    const header = (name: string) => list(page).getByRole('columnheader', { name: new RegExp('^' + name) });
    await header('Links out').getByRole('button').click();
    expect((await rowTitles(page))[0]).toBe('Journal notes');
    expect(await header('Links out').getAttribute('aria-sort')).toBe('descending');
    await header('Title').getByRole('button').click();
    const ascending = await rowTitles(page);
    expect(ascending).toEqual([...ascending].sort((a, b) => a.localeCompare(b, undefined, { sensitivity: 'base' })));
    await header('Title').getByRole('button').click();
    expect(await rowTitles(page)).toEqual([...ascending].reverse());

    // The find box sets the focus, which the list marks.
    await page.getByRole('textbox', { name: 'Find a page in the graph' }).fill('trav');
    await page.keyboard.press('Enter');
    await expect.poll(() => new URL(page.url()).searchParams.get('focus')).not.toBeNull();
    await expect.poll(() => rowOf(page, 'Travel plans').getAttribute('aria-current')).toBe('true');

    // Folders are plain text; a page's title opens it.
    expect(await rowOf(page, 'Projects').getByRole('link').count()).toBe(0);
    await rowOf(page, 'Travel plans').getByRole('link', { name: 'Travel plans' }).click();
    await expect.poll(() => page.locator('[data-page-title]').textContent()).toBe('Travel plans');
    expect(new URL(page.url()).pathname).toMatch(/^\/w\/[^/]+\/p\/[^/]+$/);
  });
});
