import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { exportToMarkdown } from '../export/export-markdown';
import { exportFixture, ID, T0, WS } from '../export/testing/export-fixture';
import { csvEncode } from '../csv';
import { unguardCell, withoutTitleHeading } from './markdown-planner';
import { planImport } from './plan-import';
import type { ImportPlan, PlanDatabase, PlanNode, PlanPage } from './plan';
import { blobFile, file, zipOf } from './testing/files';

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(T0);
});
afterEach(() => vi.useRealTimers());

/** The plan's tree as "title" lines indented under their parents. */
function outline(plan: ImportPlan): string[] {
  const byKey = new Map(plan.nodes.map((node) => [node.key, node]));
  const depth = (node: PlanNode): number => (node.parentKey && byKey.get(node.parentKey) ? 1 + depth(byKey.get(node.parentKey)!) : 0);
  return plan.nodes.map((node) => `${'  '.repeat(depth(node))}${node.kind} ${node.title}`);
}

const page = (plan: ImportPlan, title: string) => plan.nodes.find((node): node is PlanPage => node.kind === 'page' && node.title === title)!;

describe('a previous export re-imported', () => {
  async function replan() {
    const { source } = await exportFixture();
    const result = await exportToMarkdown({ ...source, skipNode: (node) => node.encrypted === true }, WS, { kind: 'workspace', workspaceId: WS });
    if (result.kind !== 'file') throw new Error('expected a file');
    return planImport('markdown', [await blobFile('Field Notes.zip', result.blob)]);
  }

  it('gives back the tree, the root name and the files', async () => {
    const plan = await replan();
    expect(plan.rootName).toBe('Field Notes');
    // An empty folder has no file to carry it.
    expect(outline(plan)).toEqual([
      'page Board',
      'folder Projects',
      '  page Plan',
      '    page Step',
      '    page Step',
      '  database Tasks',
      'page Tuesday, March 5, 2024',
      'page assets',
      '  page Inside',
    ]);
    expect(plan.blobs.map((blob) => blob.fileName.replace(/^[0-9a-f]{8}-/, '').slice(0, 10)).sort()).toEqual(['A.B.png', 'Quarterly ', 'file.png']);
    expect(plan.summary).toMatchObject({ folders: 1, pages: 7, databases: 1, rows: 3, files: 3, canvases: 1 });
  });

  it('gives back titles, times, journal days, icons, covers and modes', async () => {
    const plan = await replan();
    const plan_ = page(plan, 'Plan');
    expect(plan_).toMatchObject({ createdAt: T0, updatedAt: T0 + 60000, coverUrl: 'https://example.com/cover.jpg', icon: expect.stringMatching(/^local-blob:assets\/[0-9a-f]{8}-file\.png$/) });
    expect(page(plan, 'Tuesday, March 5, 2024').journalDate).toBe('2024-03-05');
    expect(page(plan, 'Board').mode).toBe('canvas');
    expect(plan.nodes.find((node) => node.sourcePath === 'Projects/Plan/Step.md')).toMatchObject({ title: 'Step', icon: '🚀' });
    expect(plan_.content).toContain('[Step](Plan/Step%20%282%29.md)');
  });

  it('gives back the database with its row pages, the "File" column left out and guarded cells unguarded', async () => {
    const plan = await replan();
    const db = plan.nodes.find((node): node is PlanDatabase => node.kind === 'database')!;
    expect(db.properties.map((property) => `${property.name}:${property.type}`)).toEqual(['Name:title', 'Status:status', 'Estimate:number', 'Done:checkbox', 'File:text']);
    expect(db.rows.map((row) => [row.title, row.sourcePath, row.body?.content.trim()])).toEqual([
      ['Write', 'Projects/Tasks/Write.md', 'Row body.'],
      ['=1+2', 'Projects/Tasks/=1+2.md', undefined],
      ['Write', 'Projects/Tasks/Write (2).md', undefined],
    ]);
    expect(db.rows[1].cells[4]).toBe('notes.txt');
    expect(db.rows[0].createdAt).toBe(T0);
  });
});

describe('the Markdown and CSV planner', () => {
  it('titles pages by front matter, else file name, and drops a matching first heading', async () => {
    const plan = await planImport('markdown', [
      file('notes/a.md', '---\ntitle: Alpha\naliases: [A1, A2]\ncreated: 2024-01-02\n---\n# alpha\n\nBody'),
      file('notes/b.md', '# Something else\ntext'),
      file('notes/b/child.md', 'child'),
      file('./../evil.md', 'x'),
      file('__MACOSX/notes/._a.md', 'x'),
    ]);
    expect(plan.rootName).toBe('Markdown import');
    expect(outline(plan)).toEqual(['folder notes', '  page Alpha', '  page b', '    page child']);
    expect(page(plan, 'Alpha')).toMatchObject({ content: 'Body', aliases: ['A1', 'A2'], createdAt: Date.UTC(2024, 0, 2) });
    expect(page(plan, 'b').content).toBe('# Something else\ntext');
  });

  it('a CSV\'s rows take the pages its folder holds by title, and the rest stay pages', async () => {
    const plan = await planImport('markdown', [
      zipOf('Export.zip', {
        'People.csv': csvEncode(['Name', 'Role'], [['Ada', 'x'], ['Bob', 'y']]),
        'People/Ada.md': '# Ada\n\nWrote programs.',
        'People/Zed.md': 'Not a row.',
      }),
    ], { rootName: '  Mine ' });
    expect(plan.rootName).toBe('Mine');
    const db = plan.nodes.find((node): node is PlanDatabase => node.kind === 'database')!;
    expect(db.rows.map((row) => row.body?.content ?? null)).toEqual(['Wrote programs.', null]);
    expect(outline(plan)).toEqual(['database People', '  page Zed']);
  });

  it.each([
    ["'=1+2", '=1+2'],
    ["'@cmd", '@cmd'],
    ["'-x", '-x'],
    ["'plain", "'plain"],
    ['=1', '=1'],
  ])('reads the guarded cell %s as %s', (cell, read) => expect(unguardCell(cell)).toBe(read));

  it.each([
    ['# Title\n\n\nText', 'Title', 'Text'],
    ['\n# TITLE #\nText', 'title', 'Text'],
    ['## Title\nText', 'Title', '## Title\nText'],
    ['# Other\nText', 'Title', '# Other\nText'],
  ])('withoutTitleHeading(%j)', (body, title, out) => expect(withoutTitleHeading(body, title)).toBe(out));
});
