import { readFileSync, writeFileSync } from 'node:fs';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { sha256Hex } from '../../model/blob-ref';
import { csvDecode } from '../csv';
import { parseFrontMatter } from '../front-matter';
import { readZip } from '../zip-reader';
import { TransferError } from '../transfer-error';
import { assetNameParts, exportToMarkdown, type ExportResult, type ExportSource } from './export-markdown';
import { exportSummary } from './export-summary';
import { exportFixture, ID, T0, WS } from './testing/export-fixture';

const GOLDEN = new URL('./testing/golden-workspace.txt', import.meta.url);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(T0);
});
afterEach(() => vi.useRealTimers());

const skipEncrypted = (source: ExportSource): ExportSource => ({ ...source, skipNode: (node) => node.encrypted === true });

async function entries(result: ExportResult): Promise<Map<string, Uint8Array>> {
  if (result.kind !== 'file') throw new Error('expected a file');
  const bytes = new Uint8Array(await result.blob.arrayBuffer());
  const files = await readZip(bytes);
  const out = new Map<string, Uint8Array>();
  for (const file of files) out.set(file.path, await file.bytes());
  return out;
}

/** The archive as one text: every entry's path, then its text, or its size and hash for binary files. */
async function describeArchive(result: ExportResult, folders: string[]): Promise<string> {
  const files = await entries(result);
  const parts: string[] = folders.map((folder) => `=== ${folder}/ (folder)\n`);
  for (const [path, data] of files) {
    const binary = !/\.(md|csv)$/.test(path);
    parts.push(`=== ${path}\n${binary ? `${data.length} bytes ${(await sha256Hex(data)).slice(0, 12)}\n` : new TextDecoder().decode(data)}`);
  }
  return parts.join('\n');
}

async function folderEntries(result: ExportResult): Promise<string[]> {
  if (result.kind !== 'file') return [];
  // readZip skips folder entries, so they are read from the central directory's names.
  const text = new TextDecoder('latin1').decode(new Uint8Array(await result.blob.arrayBuffer()));
  return [...new Set([...text.matchAll(/PK\x01\x02[\s\S]{42}([^\x00]*?\/)PK/g)].map((m) => m[1].replace(/\/$/, '')))];
}

const text = (files: Map<string, Uint8Array>, path: string) => {
  const data = files.get(path);
  if (!data) throw new Error(`no ${path} among ${[...files.keys()].join(', ')}`);
  return new TextDecoder().decode(data);
};

describe('exportToMarkdown of a workspace', () => {
  it('writes the checked-in tree', async () => {
    const { source } = await exportFixture();
    const result = await exportToMarkdown(skipEncrypted(source), WS, { kind: 'workspace', workspaceId: WS });
    const described = await describeArchive(result, await folderEntries(result));
    if (process.env.UPDATE_GOLDEN) writeFileSync(GOLDEN, described);
    expect(described).toBe(readFileSync(GOLDEN, 'utf8'));
    expect(result.kind === 'file' && result.fileName).toBe('Field Notes.zip');
  });

  it('reports what it wrote and what it left out', async () => {
    const { source } = await exportFixture();
    const result = await exportToMarkdown(skipEncrypted(source), WS, { kind: 'workspace', workspaceId: WS });
    expect(result.kind === 'file' && result.report).toMatchObject({
      pages: 7,
      databases: 1,
      rows: 3,
      folders: 2,
      files: 3,
      omittedFiles: [],
      skippedEncrypted: 1,
    });
  });

  it('keeps page links, asset links and clashing names apart', async () => {
    const { source, hashes } = await exportFixture();
    const files = await entries(await exportToMarkdown(skipEncrypted(source), WS, { kind: 'workspace', workspaceId: WS }));
    const paths = [...files.keys()];
    expect(paths).toEqual(expect.arrayContaining(['assets (2).md', 'assets (2)/Inside.md']));
    expect(paths).toEqual(expect.arrayContaining(['Projects/Plan/Step.md', 'Projects/Plan/Step (2).md']));
    const plan = text(files, 'Projects/Plan.md');
    expect(plan).toContain('(Plan/Step%20%282%29.md)');
    const image = paths.find((path) => path.startsWith(`assets/${hashes.pngHash.slice(0, 8)}-`))!;
    expect(image).toBe(`assets/${hashes.pngHash.slice(0, 8)}-A.B.png`);
    const pdf = paths.find((path) => path.startsWith(`assets/${hashes.pdfHash.slice(0, 8)}-`))!;
    expect(pdf.split('/')[1].replace(/^[0-9a-f]{8}-/, '').replace(/\.pdf$/, '')).toHaveLength(75);
    expect(plan).toContain(`(../${image})`);
    expect(parseFrontMatter(plan).data.icon).toBe(`../assets/${hashes.iconHash.slice(0, 8)}-file.png`);
  });

  it('writes the first table view\'s visible columns in its order, guarded, with the row files', async () => {
    const { source } = await exportFixture();
    const files = await entries(await exportToMarkdown(skipEncrypted(source), WS, { kind: 'workspace', workspaceId: WS }));
    const csv = text(files, 'Projects/Tasks.csv');
    expect(csv).toContain("'=1+2");
    const { headers, rows } = csvDecode(csv);
    expect(headers).toEqual(['Name', 'Status', 'Estimate', 'Done', 'File', 'File']);
    expect(rows.map((row) => [row[0], row.at(-1)])).toEqual([
      ['Write', 'Tasks/Write.md'],
      ["'=1+2", ''],
      ['Write', ''],
    ]);
    const rowPage = parseFrontMatter(text(files, 'Projects/Tasks/Write.md'));
    expect(rowPage.data).toMatchObject({ title: 'Write', Status: 'Done', Estimate: 3, Done: true, 'Secret notes': 'x' });
    expect(rowPage.body.trim()).toBe('Row body.');
  });
});

describe('exportToMarkdown of one node', () => {
  it.each([
    ['a lone page', { kind: 'page', pageId: ID.assetsPage, includeChildren: false }, 'assets.md', 'text/markdown;charset=utf-8'],
    ['a database as CSV', { kind: 'database', databaseId: ID.tasks, mode: 'csv' }, 'Tasks.csv', 'text/csv;charset=utf-8'],
    ['a page with children', { kind: 'page', pageId: ID.plan, includeChildren: true }, 'Plan.zip', 'application/zip'],
    ['a folder', { kind: 'folder', folderId: ID.projects }, 'Projects.zip', 'application/zip'],
  ] as const)('%s gives %s', async (_, scope, fileName, type) => {
    const { source } = await exportFixture();
    const result = await exportToMarkdown(skipEncrypted(source), WS, scope);
    expect(result.kind === 'file' && [result.fileName, result.blob.type]).toEqual([fileName, type]);
  });

  it('a lone page is its front matter and body', async () => {
    const { source } = await exportFixture();
    const result = await exportToMarkdown(source, WS, { kind: 'page', pageId: ID.journal, includeChildren: false });
    const body = result.kind === 'file' ? await result.blob.text() : '';
    expect(body).toBe(
      '---\ntitle: "Tuesday, March 5, 2024"\ncreated: "2024-03-01T09:00:00.000Z"\nupdated: "2024-03-01T09:01:00.000Z"\njournal: 2024-03-05\n---\n\nWrote the plan.\n',
    );
  });

  it('a database CSV alone has no File column and guards formulas', async () => {
    const { source } = await exportFixture();
    const result = await exportToMarkdown(source, WS, { kind: 'database', databaseId: ID.tasks, mode: 'csv' });
    const { headers, rows } = csvDecode(result.kind === 'file' ? await result.blob.text() : '');
    expect(headers).toEqual(['Name', 'Status', 'Estimate', 'Done', 'File']);
    expect(rows).toEqual([
      ['Write', 'Done', '3', 'true', ''],
      ["'=1+2", 'In review', '', 'false', 'notes.txt'],
      ['Write', '', '-1.5', 'false', ''],
    ]);
  });

  it.each([
    ['workspace index', 'missing-ws', { kind: 'workspace', workspaceId: 'missing-ws' }, 'Workspace index not found: missing-ws'],
    ['folder', WS, { kind: 'folder', folderId: ID.plan }, `Folder not found: ${ID.plan}`],
    ['page', WS, { kind: 'page', pageId: ID.tasks, includeChildren: false }, `Page not found: ${ID.tasks}`],
    ['database', WS, { kind: 'database', databaseId: 'nope', mode: 'csv' }, 'Database not found: nope'],
  ] as const)('a missing %s is "not-found"', async (_, workspaceId, scope, message) => {
    const { source } = await exportFixture();
    const error = await exportToMarkdown(source, workspaceId, scope).catch((caught) => caught);
    expect(error).toBeInstanceOf(TransferError);
    expect([error.code, error.message]).toEqual(['not-found', message]);
  });

  it('an encrypted page this device cannot open is "locked" alone and left out of its folder', async () => {
    const { source } = await exportFixture();
    const error = await exportToMarkdown(skipEncrypted(source), WS, { kind: 'page', pageId: ID.secret, includeChildren: false }).catch((caught) => caught);
    expect(error.code).toBe('locked');
    const folder = await exportToMarkdown(skipEncrypted(source), WS, { kind: 'folder', folderId: ID.projects });
    expect(folder.kind === 'file' && folder.report.skippedEncrypted).toBe(1);
    expect([...(await entries(folder)).keys()].some((path) => path.includes('Secret'))).toBe(false);
  });
});

describe('attached files', () => {
  it('mode "none" writes no asset and links read "missing:"', async () => {
    const { source, hashes } = await exportFixture();
    const result = await exportToMarkdown(source, WS, { kind: 'folder', folderId: ID.projects }, { filesMode: 'none' });
    const files = await entries(result);
    expect([...files.keys()].filter((path) => path.startsWith('assets/'))).toEqual([]);
    expect(result.kind === 'file' && result.report.omittedFiles.map((file) => file.reason)).toEqual(['excluded', 'excluded', 'excluded']);
    const plan = text(files, 'Plan.md');
    expect(plan).toContain(`missing:${hashes.pngHash}`);
    expect(parseFrontMatter(plan).data.icon).toBe(`missing:${hashes.iconHash}`);
  });

  it('a file that cannot be read is omitted as "missing", the remote copy tried before that', async () => {
    const { source, hashes } = await exportFixture();
    source.unreadable.add(hashes.pdfHash);
    source.blobs.delete(hashes.pngHash);
    const remote = vi.fn(async (hash: string) => (hash === hashes.pngHash ? { mime: 'image/png', data: hashes.png } : null));
    const result = await exportToMarkdown({ ...source, fetchRemoteBlob: remote }, WS, { kind: 'folder', folderId: ID.projects });
    expect(result.kind === 'file' && result.report.omittedFiles).toEqual([
      { hash: hashes.pdfHash, name: expect.stringMatching(/^Quarterly/), reason: 'missing' },
    ]);
    expect(remote).toHaveBeenCalledWith(hashes.pngHash);
  });

  it('"auto" above the limit answers "too-large" and reads no file; "full" writes them all', async () => {
    const { source, hashes } = await exportFixture();
    source.claimedSizes.set(hashes.pdfHash, 600 * 1024 * 1024);
    const result = await exportToMarkdown(source, WS, { kind: 'workspace', workspaceId: WS });
    expect(result).toEqual({ kind: 'too-large', totalBytes: 600 * 1024 * 1024 + 12, totalCount: 3 });
    expect(source.reads).toEqual([]);
    const full = await exportToMarkdown(source, WS, { kind: 'workspace', workspaceId: WS }, { filesMode: 'full' });
    expect(full.kind === 'file' && full.report.files).toBe(3);
  });

  it('reports progress up to the number of items, row pages and files', async () => {
    const { source } = await exportFixture();
    const seen: { done: number; total: number }[] = [];
    await exportToMarkdown(source, WS, { kind: 'folder', folderId: ID.projects }, { onProgress: (step) => seen.push(step) });
    expect(seen.at(-1)!.done).toBe(seen.at(-1)!.total);
    expect(seen.map((step) => step.done)).toEqual(seen.map((_, i) => i + 1));
  });

  it.each([
    ['A.B.PNG', 'image/png', 'A.B', 'png'],
    [undefined, 'image/jpeg', 'file', 'jpg'],
    ['notes', 'application/x-unknown', 'notes', 'bin'],
    ['archive.tar.superlongext', 'application/zip', 'archive.tar.superlongext', 'zip'],
  ])('%s (%s) is named %s.%s', (name, mime, stem, extension) => {
    expect(assetNameParts(name, mime)).toEqual({ stem, extension });
  });
});

describe('the in-memory states of the open tabs', () => {
  it('are merged into the stored ones', async () => {
    const { source, index } = await exportFixture();
    const edit = new Y.Doc();
    Y.applyUpdate(edit, Y.encodeStateAsUpdate(index));
    const before = Y.encodeStateVector(edit);
    edit.getMap<Y.Map<unknown>>('nodes').get(ID.assetsPage)!.set('title', 'Renamed');
    const extra = [{ name: `ws:${WS}:index`, state: Y.encodeStateAsUpdate(edit, before) }];
    const result = await exportToMarkdown({ ...source, extraDocs: extra }, WS, { kind: 'page', pageId: ID.assetsPage, includeChildren: false });
    expect(result.kind === 'file' && result.fileName).toBe('Renamed.md');
  });
});

describe('exportSummary', () => {
  it.each([
    [0, 0, undefined],
    [1, 0, '1 file was omitted.'],
    [2, 1, '2 files were omitted. 1 encrypted page was left out. Unlock them on this device to include them.'],
    [0, 3, '3 encrypted pages were left out. Unlock them on this device to include them.'],
  ])('%i omitted and %i encrypted', (omitted, encrypted, description) => {
    const report = {
      pages: 1,
      databases: 0,
      rows: 0,
      folders: 0,
      files: 0,
      totalFileBytes: 0,
      omittedFiles: Array.from({ length: omitted }, (_, i) => ({ hash: String(i), reason: 'missing' as const })),
      ...(encrypted ? { skippedEncrypted: encrypted } : {}),
    };
    expect(exportSummary({ kind: 'file', blob: new Blob([]), fileName: 'a.zip', report })).toEqual(
      description ? { title: 'Exported a.zip', description } : { title: 'Exported a.zip' },
    );
  });
});
