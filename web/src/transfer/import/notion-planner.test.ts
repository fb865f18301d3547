import { describe, expect, it } from 'vitest';
import { ZipWriter } from '../zip-writer';
import { notionName, notionPropertyBlock } from './notion-planner';
import { planImport } from './plan-import';
import type { ImportPlan, PlanDatabase, PlanPage } from './plan';
import { file } from './testing/files';
import { MemoryStore } from '../../store/memory/memory-store';
import { executeImportPlan } from './execute-plan';
import { storedPage } from './testing/stored-workspace';

const ID = {
  home: '0123456789abcdef0123456789abcdef',
  tasks: 'fedcba9876543210fedcba9876543210',
  write: '11111111111111111111111111111111',
  ship: '22222222222222222222222222222222',
  sub: '33333333333333333333333333333333',
};

function zip(files: Record<string, string | Uint8Array>): Uint8Array {
  const writer = new ZipWriter();
  for (const [path, content] of Object.entries(files)) writer.add(path, content);
  return writer.finish();
}

/** Notion's "Markdown & CSV" export: the real content in a nested "Export-…-Part-1.zip". */
function notionExport(): Uint8Array {
  const inner = zip({
    [`Home ${ID.home}.md`]: `# Home\n\nCreated time: March 5, 2024 10:00 AM\nTags: notes, work\n\nSee [Tasks](Home%20${ID.home}/Tasks%20${ID.tasks}.csv) and [Write](Home%20${ID.home}/Tasks%20${ID.tasks}/Write%20${ID.write}.md).`,
    [`Home ${ID.home}/Tasks ${ID.tasks}.csv`]: 'Name,Status\nWrite,Done\n',
    [`Home ${ID.home}/Tasks ${ID.tasks}_all.csv`]: 'Name,Status,Owner\nWrite,Done,Ada\nShip,In progress,Bob\n',
    [`Home ${ID.home}/Tasks ${ID.tasks}/Write ${ID.write}.md`]: '# Write\n\nStatus: Done\nOwner: Ada\n\nThe draft.',
    [`Home ${ID.home}/Tasks ${ID.tasks}/Ship ${ID.ship}.md`]: '# Ship\n\nStatus: In progress\nOwner: Bob',
    [`Home ${ID.home}/Tasks ${ID.tasks}/Write ${ID.write}/Notes ${ID.sub}.md`]: '# Notes\n\nUnder the row.',
    [`Home ${ID.home}/picture.png`]: new Uint8Array([0x89, 0x50, 0x4e, 0x47]),
  });
  return zip({ 'Export-abc-Part-1.zip': inner });
}

function outline(plan: ImportPlan): string[] {
  const byKey = new Map(plan.nodes.map((node) => [node.key, node]));
  return plan.nodes.map((node) => `${node.kind} ${node.title} < ${node.parentKey ? (byKey.get(node.parentKey)?.title ?? node.parentKey.split(':')[0]) : '-'}`);
}

describe('a Notion "Markdown & CSV" export', () => {
  it('opens the nested export archive and imports the database once, from its full table', async () => {
    const plan = await planImport('notion', [file('Export-abc.zip', notionExport())]);
    expect(plan).toMatchObject({ source: 'notion', rootName: 'Export-abc' });
    expect(outline(plan)).toEqual(['page Home < -', 'database Tasks < Home', 'page Notes < db']);
    const db = plan.nodes.find((node): node is PlanDatabase => node.kind === 'database')!;
    expect(db.notionId).toBe(ID.tasks);
    expect(db.properties.map((property) => property.name)).toEqual(['Name', 'Status', 'Owner']);
    expect(db.rows.map((row) => [row.title, row.notionId, row.body?.content ?? null])).toEqual([
      ['Write', ID.write, 'The draft.'],
      ['Ship', ID.ship, null],
    ]);
    const notes = plan.nodes.find((node) => node.title === 'Notes')!;
    expect(notes.parentKey).toBe(db.rows[0].key);
    expect(plan.blobs.map((blob) => blob.sourcePath)).toEqual([`Home ${ID.home}/picture.png`]);
  });

  it('turns a page\'s property block into a first paragraph and reads its times', async () => {
    const plan = await planImport('notion', [file('Export-abc.zip', notionExport())]);
    const home = plan.nodes.find((node): node is PlanPage => node.title === 'Home')!;
    expect(home).toMatchObject({ notionId: ID.home, createdAt: Date.parse('March 5, 2024 10:00 AM') });
    expect(home.content.split('\n')[0]).toBe('**Created time:** March 5, 2024 10:00 AM<br>**Tags:** notes, work');
  });

  it('opens nested archives one level deep, counted against the outer archive\'s limits', async () => {
    const many = (prefix: string, n: number) => Object.fromEntries(Array.from({ length: n }, (_, i) => [`${prefix}/${i}.md`, 'x']));
    const deeper = zip({ 'deep.md': 'x' });
    const plan = await planImport('notion', [file('Export-x.zip', zip({ 'Export-x-Part-1.zip': zip({ 'a.md': 'A', 'Export-y-Part-1.zip': deeper }) }))]);
    expect(plan.nodes.map((node) => node.title)).toEqual(['a']);
    expect(plan.blobs.map((blob) => blob.sourcePath)).toEqual(['Export-y-Part-1.zip']);
    const fits = zip({ ...many('outer', 5000), 'Export-x-Part-1.zip': zip(many('inner', 4999)) });
    await expect(planImport('notion', [file('Export-x.zip', fits)])).resolves.toMatchObject({ summary: { pages: 9999 } });
    const over = zip({ ...many('outer', 5000), 'Export-x-Part-1.zip': zip(many('inner', 5001)) });
    await expect(planImport('notion', [file('Export-x.zip', over)])).rejects.toMatchObject({ code: 'zip-too-many-entries' });
    // Two plans of 10,000 entries: a few seconds alone, far more on a loaded machine.
  }, 120_000);
});

describe('a Notion export carried out', () => {
  it('links pages by the Notion ids in their addresses', async () => {
    const store = new MemoryStore();
    const plan = await planImport('notion', [file('Export-abc.zip', notionExport())]);
    await executeImportPlan(store, plan, { kind: 'new-workspace', workspaceId: 'n' }, { userId: 'u', pause: async () => {} });
    const index = (await import('./testing/stored-workspace')).storedIndex;
    const nodes = (await import('../../documents/tree-queries')).listNodes(await index(store, 'n'));
    const home = nodes.find((node) => node.title === 'Home')!;
    const write = nodes.find((node) => node.title === 'Write')!;
    const json = JSON.stringify((await storedPage(store, 'n', home.id)).toJSON());
    expect(json).toContain(`"pageId":"${write.id}"`);
  });
});

describe('a Notion HTML export', () => {
  it.each([
    ['without columns', '<p>x</p>', 'imported via HTML fallback'],
    ['with a column layout', '<div class="column-list"><div class="column"><p>a</p></div></div>', 'which keeps its column layouts'],
  ])('%s imports its pages as HTML with a warning', async (_, body, text) => {
    const plan = await planImport('notion', [
      file(`Page ${ID.home}.html`, `<html><head><title>Trip &amp; notes</title></head><body><h1>Trip &amp; notes</h1>${body}</body></html>`),
    ]);
    const page = plan.nodes[0] as PlanPage;
    expect(page).toMatchObject({ title: 'Trip & notes', format: 'html', notionId: ID.home });
    expect(page.content).not.toContain('<h1>');
    expect(plan.warnings).toEqual([{ code: 'unsupported-format', message: expect.stringContaining(text) }]);
  });
});

describe('Notion names and property blocks', () => {
  it.each([
    [`Tasks ${ID.tasks}_all`, { title: 'Tasks', id: ID.tasks, all: true }],
    [`My page ${ID.home.toUpperCase()}`, { title: 'My page', id: ID.home }],
    ['Plain name', { title: 'Plain name' }],
  ])('%s', (stem, name) => expect(notionName(stem)).toEqual(name));

  it.each([
    ['Status: Done\nOwner: Ada\n\nBody', 2, 'Body'],
    ['Tags: a\n\nBody', 1, 'Body'],
    ['Mood: fine\n\nBody', null, null],
    ['https: //x\nOwner: y\n\nBody', null, null],
    ['Status: Done\nnot a property\n\nBody', null, null],
  ])('%j', (body, count, rest) => {
    const block = notionPropertyBlock(body);
    expect(block ? [block.lines.length, block.rest] : null).toEqual(count === null ? null : [count, rest]);
  });
});
