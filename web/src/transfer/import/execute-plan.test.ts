import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { createNode } from '../../documents/tree-changes';
import { listNodes } from '../../documents/tree-queries';
import { ensureJournal } from '../../documents/journals';
import { allBlocks } from '../../editor/schema';
import { MemoryStore } from '../../store/memory/memory-store';
import { exportToMarkdown } from '../export/export-markdown';
import { exportFixture, T0, WS } from '../export/testing/export-fixture';
import { executeImportPlan, type ImportPhase } from './execute-plan';
import { planImport } from './plan-import';
import type { ImportPlan } from './plan';
import { blobFile, file } from './testing/files';
import { orphans, storedDatabase, storedIndex, storedOutline, storedPage } from './testing/stored-workspace';

const USER = 'importer';
const NEW = 'new-ws';
const noPause = async () => {};

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(T0 + 3600000);
});
afterEach(() => vi.useRealTimers());

async function exportedPlan(): Promise<ImportPlan> {
  const { source } = await exportFixture();
  const result = await exportToMarkdown({ ...source, skipNode: (node) => node.encrypted === true }, WS, { kind: 'workspace', workspaceId: WS });
  if (result.kind !== 'file') throw new Error('expected a file');
  return planImport('markdown', [await blobFile('Field Notes.zip', result.blob)]);
}

const run = (store: MemoryStore, plan: ImportPlan, extra: Partial<Parameters<typeof executeImportPlan>[3]> = {}) =>
  executeImportPlan(store, plan, { kind: 'new-workspace', workspaceId: NEW }, { userId: USER, pause: noPause, ...extra });

const byTitle = async (store: MemoryStore, title: string) => listNodes(await storedIndex(store, NEW)).find((node) => node.title === title)!;

describe('an export imported again', () => {
  it('gives back the tree, titles, times, journals, icons, covers and row pages', async () => {
    const store = new MemoryStore();
    const result = await run(store, await exportedPlan());
    expect(result).toMatchObject({ workspaceId: NEW, rootFolderId: null, folders: 1, pages: 7, canvases: 1, databases: 1, rows: 3, files: 3, cancelled: false });
    expect(await storedOutline(store, NEW)).toEqual([
      'page Board',
      'folder Projects',
      '  page Plan',
      '    page Step',
      '    page Step',
      '  database Tasks',
      '    page Write',
      '    page =1+2',
      '    page Write',
      'page Tuesday, March 5, 2024',
      'page assets',
      '  page Inside',
    ]);
    const plan = await byTitle(store, 'Plan');
    expect(plan).toMatchObject({ createdAt: T0, updatedAt: T0 + 60000, icon: expect.stringMatching(/^blob:[0-9a-f]{64}$/), cover: { kind: 'url', value: 'https://example.com/cover.jpg' } });
    expect(await byTitle(store, 'Tuesday, March 5, 2024')).toMatchObject({ id: 'jrnl-2024-03-05-00000', journalDate: '2024-03-05', parentId: null });
    expect((await byTitle(store, 'Board')).mode).toBe('canvas');
    expect(await orphans(store, NEW)).toEqual([]);
  });

  it('resolves page links, images and attachments to what it created', async () => {
    const store = new MemoryStore();
    const result = await run(store, await exportedPlan());
    const index = await storedIndex(store, NEW);
    const plan = listNodes(index).find((node) => node.title === 'Plan')!;
    const steps = listNodes(index).filter((node) => node.title === 'Step');
    const blocks = allBlocks(await storedPage(store, NEW, plan.id)).map((entry) => entry.block);
    const mention = blocks[0].content.toJSON().find((part: { type: string }) => part.type === 'pageMention');
    expect(steps.map((step) => step.id)).toContain(mention.attrs.pageId);
    expect(blocks[1].attrs.src).toMatch(/^blob:[0-9a-f]{64}$/);
    expect(blocks[2]).toMatchObject({ type: { name: 'attachment' }, attrs: { mime: 'application/pdf' } });
    expect(result.warnings).toEqual([]);
  });

  it('fills the database with typed cells and row bodies', async () => {
    const store = new MemoryStore();
    await run(store, await exportedPlan());
    const tasks = await byTitle(store, 'Tasks');
    const snapshot = await storedDatabase(store, NEW, tasks.id);
    const names = snapshot.properties.map((property) => `${property.name}:${property.type}`);
    expect(names).toEqual(['Name:title', 'Status:status', 'Estimate:number', 'Done:checkbox', 'File:text']);
    const status = snapshot.properties[1];
    expect(status.options.map((option) => `${option.name}/${option.group}`)).toEqual(['Not started/todo', 'In progress/in_progress', 'Done/done', 'In review/in_progress']);
    const rows = [...snapshot.rows.values()].sort((a, b) => (a.order < b.order ? -1 : 1));
    expect(rows.map((row) => status.options.find((option) => option.id === row.cells[status.id])?.name)).toEqual(['Done', 'In review', undefined]);
    expect(rows.map((row) => row.cells[snapshot.properties[2].id])).toEqual([3, undefined, -1.5]);
    const body = allBlocks(await storedPage(store, NEW, rows[0].id)).map((entry) => entry.block.textContent);
    expect(body).toEqual(['Row body.']);
  });
});

describe('links, files and journals', () => {
  it('an oversized video is skipped and the pages linking it warn', async () => {
    const store = new MemoryStore();
    const video = file('clip.mp4', new Uint8Array(8), 60 * 1024 * 1024);
    const bytes = vi.spyOn(video, 'bytes');
    const plan = await planImport('markdown', [
      file('a.md', '[clip](clip.mp4) and [b](b.md) and [gone](gone.md) and ![pic](https://example.com/p.png) and [w](https://example.com)'),
      file('b.md', 'B'),
      video,
    ]);
    const result = await run(store, plan);
    expect(bytes).not.toHaveBeenCalled();
    expect(result.warnings.map((warning) => [warning.code, warning.message])).toEqual([
      ['oversized-file', `Skipped "clip.mp4" (${60 * 1024 * 1024} bytes exceeds the 52428800-byte limit).`],
      ['unresolved-link', 'Unresolved link "clip.mp4".'],
      ['unresolved-link', 'Unresolved link "gone.md".'],
    ]);
    const a = await byTitle(store, 'a');
    const b = await byTitle(store, 'b');
    const json = JSON.stringify((await storedPage(store, NEW, a.id)).toJSON());
    expect(json).toContain(`"pageId":"${b.id}"`);
    expect(json).toContain('"src":"https://example.com/p.png"');
    expect(json).toContain('"href":"https://example.com"');
    expect(json).not.toContain('gone.md');
  });

  it('a link standing alone to an imported CSV becomes that database\'s block; inside text it keeps its words', async () => {
    const store = new MemoryStore();
    const plan = await planImport('markdown', [file('Notes/Index.md', 'Open:\n\n[Tasks](../Tasks.csv)\n\nSee [the list](../Tasks.csv) too.'), file('Tasks.csv', 'Name\nWrite\n')]);
    const result = await run(store, plan);
    expect(result.warnings).toEqual([]);
    const tasks = await byTitle(store, 'Tasks');
    const blocks = allBlocks(await storedPage(store, NEW, (await byTitle(store, 'Index')).id)).map(({ block }) => block);
    expect(blocks.map((block) => block.type.name)).toEqual(['paragraph', 'database', 'paragraph']);
    expect(blocks[1].attrs.databaseId).toBe(tasks.id);
    expect(JSON.stringify(blocks[2].toJSON())).not.toContain('"link"');
    expect(blocks[2].textContent).toBe('See the list too.');
  });

  it('resolves an Obsidian vault\'s wiki links by path, stem and alias, and reports what it cannot find', async () => {
    const store = new MemoryStore();
    const plan = await planImport('obsidian', [
      file('Projects/Plan.md', '---\naliases: [Roadmap]\n---\n![[missing.png]] and [[Nowhere]]'),
      file('Daily.md', 'Met [[Projects/Plan#Goals|the plan]], [[plan]] and [[Roadmap]].'),
    ]);
    const result = await run(store, plan);
    const planPage = await byTitle(store, 'Plan');
    const json = JSON.stringify((await storedPage(store, NEW, (await byTitle(store, 'Daily')).id)).toJSON());
    expect(json.match(new RegExp(`"pageId":"${planPage.id}"`, 'g'))).toHaveLength(3);
    expect(result.warnings.map((warning) => warning.message)).toEqual(['Unresolved image "missing.png".', 'Unresolved wikilink "[[Nowhere]]".']);
  });

  it('a journal day already taken in the open workspace becomes a regular page with "journal-taken"', async () => {
    const store = new MemoryStore();
    const index = new Y.Doc();
    ensureJournal(index, '2024-03-05', { userId: USER });
    createNode(index, { kind: 'folder', title: 'Existing', parentId: null, userId: USER });
    const plan = await planImport('markdown', [file('day.md', '---\njournal: 2024-03-05\n---\nDone.'), file('other.md', '---\njournal: 2024-03-06\n---\nx')]);
    const flushIndex = vi.fn(async () => true);
    const result = await executeImportPlan(store, plan, { kind: 'folder', workspaceId: 'open', indexDoc: index, folderName: ' Brought in ' }, { userId: USER, pause: noPause, flushIndex });
    expect(result.warnings).toEqual([
      { path: 'day.md', code: 'journal-taken', message: 'A journal page for 2024-03-05 already exists; the imported one is a regular page.' },
    ]);
    const nodes = listNodes(index);
    expect(nodes.find((node) => node.id === result.rootFolderId)).toMatchObject({ kind: 'folder', title: 'Brought in', parentId: null });
    expect(nodes.find((node) => node.title === 'day')).toMatchObject({ parentId: result.rootFolderId });
    expect(nodes.find((node) => node.id === 'jrnl-2024-03-06-00000')).toMatchObject({ journalDate: '2024-03-06', parentId: null });
    expect(flushIndex).toHaveBeenCalled();
  });
});

describe('stopping part way', () => {
  async function bigPlan() {
    const files = [];
    for (let i = 0; i < 30; i++) files.push(file(`f${i % 3}/p${i}.md`, `Page ${i} [next](p${i + 1}.md)`));
    for (let i = 0; i < 30; i++) files.push(file(`assets/${i}.png`, new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, i])));
    files.push(file('t.csv', 'Name,N\n' + Array.from({ length: 60 }, (_, i) => `r${i},${i}`).join('\n')));
    return planImport('markdown', files);
  }

  it.each<[ImportPhase, number]>([
    ['structure', 0],
    ['structure', 25],
    ['blobs', 0],
    ['blobs', 25],
    ['pages', 0],
    ['pages', 25],
  ])('a cancel in "%s" after %i items keeps what was made, every document with its node', async (phase, after) => {
    const store = new MemoryStore();
    const controller = new AbortController();
    const result = await run(store, await bigPlan(), {
      signal: controller.signal,
      onProgress: (progress) => {
        if (progress.phase === phase && progress.done >= after) controller.abort();
      },
    });
    expect(result.cancelled).toBe(true);
    expect(await orphans(store, NEW)).toEqual([]);
    if (phase !== 'structure') expect(result.pages).toBe(30);
  });

  it('a store failing at any write leaves no document without its node', async () => {
    const plan = await bigPlan();
    const total = await (async () => {
      const counting = new MemoryStore();
      const spy = vi.spyOn(counting, 'appendUpdates');
      await run(counting, plan);
      return spy.mock.calls.length;
    })();
    expect(total).toBeGreaterThan(10);
    for (let failAt = 0; failAt < total; failAt++) {
      const store = new MemoryStore();
      let calls = 0;
      const append = store.appendUpdates.bind(store);
      store.appendUpdates = async (name, updates) => {
        if (calls++ === failAt) throw new Error('disk full');
        return append(name, updates);
      };
      await expect(run(store, plan)).rejects.toThrow('disk full');
      expect(await orphans(store, NEW)).toEqual([]);
    }
  });
});
