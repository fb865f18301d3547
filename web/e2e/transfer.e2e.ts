import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { zipSync, unzipSync, strToU8 } from 'fflate';
import { firstStart, row } from './support/app';
import { openBrowser, type Session } from './support/browser';

let session: Session;
let folder: string;
beforeAll(() => {
  folder = mkdtempSync(join(tmpdir(), 'norvane-transfer-'));
});
afterAll(() => rmSync(folder, { recursive: true, force: true }));
beforeEach(async () => {
  session = await openBrowser();
});
afterEach(() => session.close());

const dialog = (page: Page) => page.getByRole('dialog', { name: 'Import notes' });
const workspaceBase = (page: Page) => /^(.*\/w\/[^/]+)/.exec(page.url())![1];

function writeZip(name: string, files: Record<string, string | Uint8Array>): string {
  const path = join(folder, name);
  writeFileSync(path, zipSync(Object.fromEntries(Object.entries(files).map(([key, value]) => [key, typeof value === 'string' ? strToU8(value) : value]))));
  return path;
}

function writeTree(name: string, files: Record<string, string>): string {
  const root = join(folder, name);
  for (const [path, content] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), content);
  }
  return root;
}

const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d, 0x49, 0x48, 0x44, 0x52, 0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0]);

async function pickFiles(page: Page, source: string, button: string, paths: string | string[]): Promise<void> {
  await dialog(page).getByRole('radio', { name: new RegExp('^' + source) }).check();
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), dialog(page).getByRole('button', { name: button }).click()]);
  await chooser.setFiles(paths);
  await dialog(page).locator('[data-step="preview"]').waitFor({ timeout: 30000 });
}

const summary = async (page: Page) => (await dialog(page).locator('[data-summary]').innerText()).replace(/\s+/g, ' ').trim();

describe('the import dialog', () => {
  it('imports a ZIP from the setup screen into a new workspace and opens it', async () => {
    const page = await session.context.newPage();
    const zip = writeZip('Vault.zip', {
      'Projects/Plan.md': '---\ntitle: The plan\n---\n# The plan\n\nSee [Other](Other.md) and ![pic](pic.png).',
      'Projects/Other.md': 'Other text.',
      'Projects/pic.png': PNG,
      'People.csv': 'Name,Role,Done\nAda,lead,yes\nBob,dev,no\n',
    });
    await page.goto(inject('baseUrl') + '/');
    await page.waitForSelector('[data-screen="setup"]', { timeout: 30000 });
    await page.getByRole('button', { name: 'Import from Obsidian, Notion, or Markdown…' }).click();
    await pickFiles(page, 'Markdown / CSV', 'Pick files or ZIP', zip);
    expect(await summary(page)).toBe('Folders 1 Pages 2 Canvases 0 Databases 1 Database rows 2 Files 1 (29 B)');
    expect(await dialog(page).getByText('New folder in').count()).toBe(0);
    await expect.poll(() => dialog(page).getByLabel('Workspace name').inputValue()).toBe('Vault');
    await dialog(page).getByRole('button', { name: 'Import', exact: true }).click();
    await page.getByText('Imported 2 pages, 1 database, 1 file').waitFor({ timeout: 30000 });
    await page.waitForURL(/\/w\/[^/]+$/, { timeout: 30000 });
    await row(page, 'Projects').waitFor({ timeout: 30000 });
    await row(page, 'People').waitFor();
  });

  it('imports a folder\'s files from the settings into a new folder, with the plan\'s warnings by label', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    const headers = Array.from({ length: 101 }, (_, i) => `c${i}`).join(',');
    const tree = writeTree('notes-folder', {
      'Wide.csv': `${headers}\n${Array.from({ length: 101 }, () => 'x').join(',')}\n`,
      'Idea.md': 'An idea with a [missing link](nowhere.md).',
    });
    await page.goto(workspaceBase(page) + '/settings/data');
    await page.locator('[data-screen="settings-data"]').waitFor({ timeout: 30000 });
    await page.getByRole('button', { name: 'Import notes' }).click();
    await pickFiles(page, 'Markdown / CSV', 'Pick folder', tree);
    await dialog(page).getByRole('button', { name: 'Warnings (1)' }).click();
    await expect.poll(async () => (await dialog(page).locator('[data-warning-group="truncated-database"]').innerText()).replace(/\n+/g, '\n')).toBe('Databases cut to size\nWide.csv');
    await expect.poll(() => dialog(page).getByLabel('Folder name').inputValue()).toBe('Markdown import');
    await dialog(page).getByLabel('Folder name').fill('From disk');
    await dialog(page).getByRole('button', { name: 'Import', exact: true }).click();
    await page.getByText('Imported 1 page, 1 database').waitFor({ timeout: 30000 });
    // The plan's warning and the link the import could not resolve.
    await page.getByText('2 warnings.').waitFor();
    await row(page, 'From disk').waitFor({ timeout: 30000 });
  });

  it('stops in "Saving attached files" when cancelled and keeps what it made', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    const files: Record<string, Uint8Array | string> = { 'Notes/Index.md': 'The files.' };
    let seed = 7;
    for (let i = 0; i < 160; i++) {
      const data = new Uint8Array(256 * 1024);
      for (let j = 0; j < data.length; j++) data[j] = (seed = (seed * 1103515245 + 12345) & 0x7fffffff) >> 16;
      files[`Notes/files/f${i}.bin`] = data;
    }
    const zip = writeZip('Many.zip', files);
    await page.goto(workspaceBase(page) + '/settings/data');
    await page.getByRole('button', { name: 'Import notes' }).click();
    await pickFiles(page, 'Markdown / CSV', 'Pick files or ZIP', zip);
    await dialog(page).getByRole('button', { name: 'Import', exact: true }).click();
    await dialog(page).getByText('Saving attached files').waitFor({ timeout: 30000 });
    await dialog(page).getByRole('button', { name: 'Cancel' }).click();
    await page.getByText('Import cancelled').waitFor({ timeout: 30000 });
    await row(page, 'Many').waitFor({ timeout: 30000 });
  });

  it('runs nothing of imported HTML and asks nothing of the web', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    const outside: string[] = [];
    page.on('request', (request) => {
      const url = request.url();
      if (!url.startsWith(inject('baseUrl')) && !url.startsWith('blob:') && !url.startsWith('data:')) outside.push(url);
    });
    const zip = writeZip('Hostile.zip', {
      'Trap.html':
        '<html><head><title>Trap</title><script>window.__ran = "script"</script></head><body>' +
        '<p>Text <img src=x onerror="window.__ran = \'onerror\'"></p><iframe src="https://frame.invalid/"></iframe>' +
        '<img src="https://images.invalid/remote.png"></body></html>',
    });
    await page.goto(workspaceBase(page) + '/settings/data');
    await page.getByRole('button', { name: 'Import notes' }).click();
    await pickFiles(page, 'AFFiNE', 'Pick files or ZIP', zip);
    await dialog(page).getByRole('button', { name: 'Import', exact: true }).click();
    await page.getByText('Imported 1 page').waitFor({ timeout: 30000 });
    expect(outside).toEqual([]);
    await row(page, 'Hostile').getByRole('button', { name: 'Expand' }).click();
    await row(page, 'Trap').click();
    await page.locator('[data-screen="page"]').waitFor();
    await expect.poll(() => page.locator('[data-page-title]').textContent()).toBe('Trap');
    expect(await page.evaluate(() => (window as { __ran?: string }).__ran)).toBeUndefined();
    expect(await page.locator('iframe').count()).toBe(0);
  });
});

describe('export', () => {
  it('downloads the workspace as Markdown and CSV from the settings', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    await page.goto(workspaceBase(page) + '/settings/data');
    await page.getByRole('button', { name: 'Export Markdown & CSV' }).click();
    const exportDialog = page.getByRole('dialog', { name: 'Export workspace' });
    await exportDialog.getByText('Download “My Notes” as standard Markdown files').waitFor();
    const [download] = await Promise.all([page.waitForEvent('download'), exportDialog.getByRole('button', { name: 'Export Markdown & CSV' }).click()]);
    expect(download.suggestedFilename()).toBe('My Notes.zip');
    const path = join(folder, 'export.zip');
    await download.saveAs(path);
    await page.getByText('Exported My Notes.zip').waitFor();
    const files = unzipSync(new Uint8Array(readFileSync(path)));
    expect(Object.keys(files)).toContain('Inbox/Welcome to Norvane.md');
    // The welcome canvas's notes, frames and labels follow its page text.
    const canvas = new TextDecoder().decode(files['Inbox/Welcome canvas.md']);
    expect(canvas).toContain('mode: canvas');
    expect(canvas).toContain('## Canvas notes');
    expect(canvas).toContain('- Sticky notes');
    expect(canvas).toContain('Double-click a note to write in it.');
  });
});
