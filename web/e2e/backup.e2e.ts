import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { firstStart, newPage, pageEditor, row } from './support/app';
import { openBrowser, type Session } from './support/browser';

let session: Session;
let folder: string;
beforeAll(() => {
  folder = mkdtempSync(join(tmpdir(), 'norvane-backups-'));
});
afterAll(() => rmSync(folder, { recursive: true, force: true }));
beforeEach(async () => {
  session = await openBrowser();
});
afterEach(() => session.close());

const workspaceBase = (page: Page) => /^(.*\/w\/[^/]+)/.exec(page.url())![1];
const dialog = (page: Page) => page.getByRole('dialog', { name: 'Restore backup' });

/** A page "Alpha" with a line of text and an image, pasted as a file the way a screenshot is; gives its source. */
async function workspaceWithImage(page: Page): Promise<string> {
  await firstStart(page);
  await newPage(page, 'New page', 'Alpha');
  await pageEditor(page).click();
  await page.keyboard.type('Alpha text');
  await page.keyboard.press('Enter');
  await page.evaluate(async () => {
    const canvas = document.createElement('canvas');
    canvas.width = 24;
    canvas.height = 16;
    const draw = canvas.getContext('2d')!;
    draw.fillStyle = '#c03';
    draw.fillRect(0, 0, 24, 16);
    const blob = await new Promise<Blob>((resolve) => canvas.toBlob((b) => resolve(b!), 'image/png'));
    const data = new DataTransfer();
    data.items.add(new File([blob], 'red.png', { type: 'image/png' }));
    const target = document.activeElement!;
    target.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  });
  return expectImage(page);
}

const imageSources = (page: Page) =>
  pageEditor(page)
    .locator('[data-content-type="image"]')
    .evaluateAll((all) => all.map((image) => image.getAttribute('data-src')));

/** The page's one image block, naming its stored file. */
async function expectImage(page: Page, src?: string): Promise<string> {
  await expect.poll(() => imageSources(page), { timeout: 15000 }).toHaveLength(1);
  const [found] = await imageSources(page);
  expect(found).toMatch(src ?? /^blob:[0-9a-f]{64}$/);
  return found!;
}

async function openDataSettings(page: Page, base: string): Promise<void> {
  await page.goto(base + '/settings/data');
  await page.locator('[data-screen="settings-data"]').waitFor({ timeout: 30000 });
}

/** Downloads a backup from the settings and keeps the file under the given name. */
async function downloadBackup(page: Page, name: string): Promise<string> {
  await openDataSettings(page, workspaceBase(page));
  await expect.poll(() => page.locator('[data-last-backup]').textContent()).toBe('Last backup Never');
  const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Download backup' }).click()]);
  expect(download.suggestedFilename()).toMatch(/^norvane-my-notes-\d{4}-\d{2}-\d{2}\.zqbackup$/);
  const path = join(folder, name);
  await download.saveAs(path);
  await page.getByText('Backup downloaded').waitFor();
  await expect.poll(() => page.locator('[data-last-backup]').textContent()).toBe('Last backup just now');
  return path;
}

async function chooseBackup(page: Page, button: string, path: string): Promise<void> {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: button }).click()]);
  expect(chooser.isMultiple()).toBe(false);
  await chooser.setFiles(path);
}

async function openRow(page: Page, name: string): Promise<void> {
  await row(page, name).click();
  await expect.poll(() => page.locator('[data-page-title]').textContent(), { timeout: 30000 }).toBe(name);
}

const editorText = (page: Page) => pageEditor(page).textContent();

describe('backups in Chromium', () => {
  it('restores a backup in a fresh browser from the setup screen: tree, texts and images', async () => {
    const page = await session.context.newPage();
    const image = await workspaceWithImage(page);
    const id = /\/w\/([^/]+)/.exec(page.url())![1];
    const file = await downloadBackup(page, 'fresh.zqbackup');
    await session.close();

    session = await openBrowser();
    const fresh = await session.context.newPage();
    await fresh.goto(inject('baseUrl') + '/');
    await fresh.waitForSelector('[data-screen="setup"]', { timeout: 30000 });
    await chooseBackup(fresh, 'Restore from a backup…', file);
    await dialog(fresh).getByText('This backup will be added as a new workspace.').waitFor();
    const facts = await dialog(fresh).locator('dt').allTextContents();
    expect(facts).toEqual(['Workspace', 'Created', 'Pages', 'Images and files', 'Size']);
    const values = await dialog(fresh).locator('dd').allTextContents();
    expect([values[0], values[3]]).toEqual(['My Notes', '1']);
    await dialog(fresh).getByRole('button', { name: 'Restore' }).click();
    await expect.poll(() => fresh.url(), { timeout: 30000 }).toContain('/w/' + id);
    await row(fresh, 'Inbox').waitFor({ timeout: 30000 });
    await openRow(fresh, 'Alpha');
    await expect.poll(() => editorText(fresh)).toContain('Alpha text');
    await expectImage(fresh, image);
  });

  it('replaces the open workspace after a typed confirmation: both tabs reload, "Restored" shows once, edits are gone', async () => {
    const page = await session.context.newPage();
    await workspaceWithImage(page);
    const pageUrl = page.url();
    const file = await downloadBackup(page, 'replace.zqbackup');
    await page.goto(pageUrl);
    await pageEditor(page).click();
    await page.keyboard.press('Control+End');
    await page.keyboard.type(' later edit');
    const other = await session.context.newPage();
    await other.goto(pageUrl);
    await expect.poll(() => editorText(other), { timeout: 30000 }).toContain('later edit');

    await openDataSettings(page, workspaceBase(page));
    await chooseBackup(page, 'Restore backup', file);
    await dialog(page).getByText('A workspace named “My Notes” with this backup\'s id is already on this device.').waitFor();
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe('Import as copy');
    await dialog(page).getByRole('button', { name: 'Replace', exact: true }).click();
    await dialog(page).getByText('Replacing deletes every page in “My Notes” and puts the backup in its place. Type the workspace name to confirm.').waitFor();
    const confirm = dialog(page).getByRole('button', { name: 'Replace workspace' });
    const typed = dialog(page).getByRole('textbox', { name: 'Workspace name' });
    for (const [text, enabled] of [['My', false], ['my notes', false], ['  My Notes ', true]] as const) {
      await typed.fill(text);
      await expect(confirm.isEnabled()).resolves.toBe(enabled);
    }
    const reloaded = other.waitForEvent('load');
    await Promise.all([page.waitForEvent('load'), confirm.click()]);
    await reloaded;
    await page.getByText('Restored', { exact: true }).waitFor({ timeout: 30000 });

    await other.locator('[data-screen="page"]').waitFor({ timeout: 30000 });
    await expect.poll(() => editorText(other), { timeout: 30000 }).toContain('Alpha text');
    await page.goto(pageUrl);
    await expect.poll(() => editorText(page), { timeout: 30000 }).toContain('Alpha text');
    // Give any old write the time it would need to land, then read both tabs again.
    await page.waitForTimeout(1000);
    await page.reload();
    await expect.poll(() => editorText(page), { timeout: 30000 }).toContain('Alpha text');
    for (const tab of [page, other]) await expect(editorText(tab)).resolves.not.toContain('later edit');
    await expectImage(page);

    await openDataSettings(page, workspaceBase(page));
    await page.reload();
    await page.locator('[data-screen="settings-data"]').waitFor({ timeout: 30000 });
    await page.waitForTimeout(500);
    await expect(page.getByText('Restored', { exact: true }).count()).resolves.toBe(0);
  });

  it('imports a backup as a copy named "(restored)", opened from the notice', async () => {
    const page = await session.context.newPage();
    await workspaceWithImage(page);
    const original = workspaceBase(page);
    const file = await downloadBackup(page, 'copy.zqbackup');
    await chooseBackup(page, 'Restore backup', file);
    await dialog(page).getByRole('button', { name: 'Import as copy' }).click();
    await page.getByRole('button', { name: 'Open' }).click();
    await expect.poll(() => workspaceBase(page)).not.toBe(original);
    await row(page, 'Alpha').waitFor({ timeout: 30000 });
    await expect(page.getByRole('button', { name: 'Switch workspace' }).textContent()).resolves.toContain('My Notes (restored)');
    await openRow(page, 'Alpha');
    await expectImage(page);
  });

  it.each([
    ['damaged', (bytes: Buffer) => Buffer.concat([bytes.subarray(0, 200), Buffer.from([bytes[200] ^ 0xff]), bytes.subarray(201)])],
    ['truncated', (bytes: Buffer) => bytes.subarray(0, Math.floor(bytes.length / 2))],
  ])('refuses a %s file with its sentence and changes nothing', async (kind, damage) => {
    const page = await session.context.newPage();
    await workspaceWithImage(page);
    const good = await downloadBackup(page, `${kind}-good.zqbackup`);
    const bad = join(folder, `${kind}.zqbackup`);
    writeFileSync(bad, damage(readFileSync(good)));
    await chooseBackup(page, 'Restore backup', bad);
    // A damaged page is found when the whole file is read; a damaged directory already when it is summarised.
    const copy = dialog(page).getByRole('button', { name: 'Import as copy' });
    const alert = page.getByRole('alert').filter({ hasText: /^(The backup is damaged|This file is not a Norvane backup)/ });
    await Promise.race([alert.waitFor({ timeout: 15000 }), copy.waitFor({ timeout: 15000 })]);
    if (await copy.count()) await copy.click();
    await alert.waitFor({ timeout: 15000 });
    if (await copy.count()) await dialog(page).getByRole('button', { name: 'Cancel' }).click();
    await row(page, 'Alpha').waitFor();
    await page.getByRole('button', { name: 'Switch workspace' }).click();
    await expect(page.getByRole('menuitem').filter({ hasText: 'My Notes' }).count()).resolves.toBe(1);
  });

  it('runs in memory with the strip when the browser has no Web Locks, and the notes are gone after a reload', async () => {
    await session.context.addInitScript(() => {
      Object.defineProperty(Navigator.prototype, 'locks', { get: () => undefined, configurable: true });
    });
    const page = await session.context.newPage();
    await firstStart(page);
    const strip = page.getByRole('alert').filter({ hasText: "This browser window can't save notes. They'll be lost when you close it." });
    await strip.waitFor();
    await newPage(page, 'New page', 'Fleeting');
    await page.reload();
    await page.getByText('Workspace not found').waitFor({ timeout: 30000 });
    await strip.waitFor();
    await expect(page.getByText('Fleeting').count()).resolves.toBe(0);
  });
});
