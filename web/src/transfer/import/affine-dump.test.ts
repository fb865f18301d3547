import { describe, expect, it } from 'vitest';
import { MemoryStore } from '../../store/memory/memory-store';
import { listNodes } from '../../documents/tree-queries';
import { executeImportPlan } from './execute-plan';
import { planImport } from './plan-import';
import type { PlanPage } from './plan';
import { affineDump } from './testing/affine-dump-fixture';
import { file } from './testing/files';
import { storedIndex, storedPage } from './testing/stored-workspace';

const plan = () => planImport('affine', [file('Workspace.zip', affineDump())]);

describe('an AFFiNE dump', () => {
  it('places pages in their folders, the first of two with "multi-folder", journals apart, and skips what it cannot read', async () => {
    const planned = await plan();
    const byKey = new Map(planned.nodes.map((node) => [node.key, node]));
    expect(planned.nodes.map((node) => `${node.kind} ${node.title} < ${node.parentKey ? byKey.get(node.parentKey)!.title : '-'}`)).toEqual([
      'folder Work < -',
      'folder Home < -',
      'page Plan < Work',
      'page Shared < Work',
      'page 2024-03-05 < -',
    ]);
    expect(planned.nodes.find((node) => node.title === '2024-03-05')).toMatchObject({ journalDay: '2024-03-05' });
    expect(planned.nodes.find((node) => node.title === 'Plan')).toMatchObject({ icon: '🗺️', createdAt: Date.UTC(2024, 0, 2) });
    expect(planned.favoriteKeys).toEqual(['page:p1']);
    expect(planned.warnings.map((warning) => `${warning.code}: ${warning.message}`)).toEqual([
      'skipped-content: "Plan": canvas elements of unknown or unusable kinds were left out (2)',
      'downgraded-content: "Plan": headings 5 and 6 became heading 4 (2)',
      'downgraded-content: "Plan": links with an unsupported address became plain text (1)',
      'multi-folder: Page "Shared" sat in more than one folder; kept in the first, also in: Home.',
      'missing-file: Page "Lost" is listed in the workspace but has no document in the dump; skipped.',
      'skipped-file: Skipped "dump/docs/p6.bin": the document could not be read.',
      'skipped-content: 1 trashed page(s) were skipped.',
      'skipped-content: 1 document(s) not listed in the workspace were skipped.',
      'skipped-content: 1 collection(s) were skipped.',
      'skipped-content: 1 custom page propert(ies) were skipped.',
    ]);
  });

  it('writes the blocks as Markdown: headings 6 as 4, marks, page references, files and code', async () => {
    const content = ((await plan()).nodes.find((node) => node.title === 'Plan') as PlanPage).content;
    expect(content).toBe(
      ['#### Deep', '', '**Bold** see [Shared](p2) site', '', '- [x] Pack', '![Map](../dump/blobs/blob-1)', '', '```', 'x = 1', '```', '', '#### Loop'].join('\n'),
    );
  });

  it('imports into a workspace with the journal day, the picture stored and the favourite kept', async () => {
    const store = new MemoryStore();
    const result = await executeImportPlan(store, await plan(), { kind: 'new-workspace', workspaceId: 'a' }, { userId: 'u', pause: async () => {} });
    expect(result).toMatchObject({ pages: 3, files: 1, folders: 2 });
    const nodes = listNodes(await storedIndex(store, 'a'));
    expect(nodes.find((node) => node.id === 'jrnl-2024-03-05-00000')).toMatchObject({ journalDate: '2024-03-05' });
    const planPage = nodes.find((node) => node.title === 'Plan')!;
    const json = JSON.stringify((await storedPage(store, 'a', planPage.id)).toJSON());
    expect(json).toMatch(/"src":"blob:[0-9a-f]{64}"/);
    expect(json).not.toContain('javascript:');
    expect(result.favoriteIds).toEqual([planPage.id]);
  });

  it('refuses a dump of version 2', async () => {
    await expect(planImport('affine', [file('Workspace.zip', affineDump(2))])).rejects.toMatchObject({ code: 'unsupported-format' });
  });
});
