import { describe, expect, it } from 'vitest';
import { listNodes } from '../../documents/tree-queries';
import { allBlocks } from '../../editor/schema';
import { MAX_TABLE_ROWS } from '../../editor/schema/schema';
import { MemoryStore } from '../../store/memory/memory-store';
import { executeImportPlan } from './execute-plan';
import { planImport } from './plan-import';
import type { PlanDatabase, PlanPage } from './plan';
import { affineTablesDump } from './testing/affine-canvas-fixture';
import { storedDatabase, storedIndex, storedPage } from './testing/stored-workspace';

const plan = () => planImport('affine', affineTablesDump());

describe('AFFiNE inline databases and tables', () => {
  it('plans the database under its page, each column by its kind and the first as the title', async () => {
    const planned = await plan();
    const database = planned.nodes.find((node): node is PlanDatabase => node.kind === 'database')!;
    expect(database).toMatchObject({ title: 'Reading list', parentKey: 'page:t1' });
    expect(database.properties.map((property) => `${property.name}:${property.type}`)).toEqual([
      'Book:title',
      'Pages:number',
      'Read:number',
      'Genre:select',
      'Tags:multi_select',
      'Owned:checkbox',
      'Started:date',
      'Shop:url',
      'Notes:text',
      // A member column without a name: text, named by its place.
      'Column 10:text',
    ]);
    expect(database.properties[3].options).toEqual([
      { name: 'Novel', color: 'blue' },
      { name: 'Essay', color: 'pink' },
    ]);
    expect(database.rows).toEqual([
      {
        key: 'db:t1:db:0',
        title: 'Dune',
        cells: { 1: 320, 2: 50, 3: 'Novel', 4: ['Loved', 'Old'], 5: true, 6: { start: '2024-02-03' }, 7: 'https://example.com/dune', 8: 'Slow start' },
      },
      // An option that is gone and an unticked box leave their cells empty.
      { key: 'db:t1:db:1', title: 'Untitled', cells: {} },
    ]);
  });

  it('writes tables as Markdown tables cut to the page limits, and reports the kanban view and the cut', async () => {
    const planned = await plan();
    const page = planned.nodes.find((node): node is PlanPage => node.kind === 'page')!;
    expect(page.content.split('\n').slice(0, 8)).toEqual(['Shelf', '', '[Reading list](t1.db/db)', '', '| Name | Score |', '| --- | --- |', '| A\\|B | **9** |', '']);
    expect(page.content.split('\n').filter((line) => line === '|  |')).toHaveLength(MAX_TABLE_ROWS);
    expect(planned.warnings.map((warning) => `${warning.code}: ${warning.message}`)).toEqual([
      'downgraded-content: "Tracker": kanban database views became tables (1)',
      'clamped-table: "Tracker": tables were cut to the size limits (1)',
    ]);
  });

  it('imports the database as a node under the page, shown in the page body where it stood', async () => {
    const store = new MemoryStore();
    const result = await executeImportPlan(store, await plan(), { kind: 'new-workspace', workspaceId: 'w' }, { userId: 'u', pause: async () => {} });
    expect(result).toMatchObject({ pages: 1, databases: 1, rows: 2 });
    expect(result.warnings.filter((warning) => warning.code === 'clamped-table')).toHaveLength(1);
    const nodes = listNodes(await storedIndex(store, 'w'));
    const page = nodes.find((node) => node.title === 'Tracker')!;
    const database = nodes.find((node) => node.title === 'Reading list')!;
    expect(database).toMatchObject({ kind: 'database', parentId: page.id });

    const blocks = allBlocks(await storedPage(store, 'w', page.id)).map(({ block }) => block);
    expect(blocks.map((block) => block.type.name)).toEqual(['paragraph', 'database', 'table', 'table']);
    expect(blocks[1].attrs).toMatchObject({ databaseId: database.id });
    expect(blocks[2].childCount).toBe(2);
    expect(blocks[3].childCount).toBe(MAX_TABLE_ROWS);
    expect(JSON.stringify(blocks[2].toJSON())).toMatch(/"text":"A\|B".*"marks":\[\{"type":"bold"\}\],"text":"9"/);

    const snapshot = await storedDatabase(store, 'w', database.id);
    const genre = snapshot.properties.find((property) => property.name === 'Genre')!;
    const tags = snapshot.properties.find((property) => property.name === 'Tags')!;
    const dune = [...snapshot.rows.values()].find((row) => nodes.find((node) => node.id === row.id)?.title === 'Dune')!;
    expect(genre.options.find((option) => option.id === dune.cells[genre.id])?.name).toBe('Novel');
    expect((dune.cells[tags.id] as string[]).map((id) => tags.options.find((option) => option.id === id)?.name)).toEqual(['Loved', 'Old']);
  });
});
