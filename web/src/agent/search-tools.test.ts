import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setEncrypted, trashNode } from '../documents/tree-changes';
import { doc, mention, p } from '../editor/schema/test-notation';
import { openAgentWorkspace, type AgentWorkspace } from './testing/agent-workspace';

let w: AgentWorkspace;
beforeEach(async () => {
  w = await openAgentWorkspace(`
    folder Cooking
      page Pie
      page Secret
      page Old
    database Recipes
      page Tart
  `);
  await w.writePage('Pie', 'An apple pie with cinnamon\n\nMore apple on top');
  await w.writePage('Secret', 'Grandma\'s apple secret');
  await w.writePage('Old', 'apple crumble, never again');
  await w.writePage('Tart', 'apple tart for Sunday');
  setEncrypted(w.index, ['Secret'], true);
  trashNode(w.index, 'Old');
  await w.docs.flush();
});
afterEach(() => w.close());

type Hit = { pageId: string; path: string[]; snippet: string; isRow: boolean; databaseId?: string };

describe('search_notes', () => {
  it('finds pages and rows once each, never an encrypted or trashed page', async () => {
    const answer = (await w.call('search_notes', { query: 'apple' })) as { indexing: boolean; results: Hit[] };
    expect(answer.indexing).toBe(false);
    expect(answer.results.map((hit) => hit.pageId).sort()).toEqual(['Pie', 'Tart']);
    const tart = answer.results.find((hit) => hit.pageId === 'Tart')!;
    expect(tart).toMatchObject({ isRow: true, databaseId: 'Recipes', path: ['Recipes', 'Tart'] });
    expect(tart.snippet).toMatch(/^<note_content>\n.*apple tart.*\n<\/note_content>$/s);
    expect(answer.results.find((hit) => hit.pageId === 'Pie')!.databaseId).toBeUndefined();
  });

  it('answers at most the limit', async () => {
    const answer = (await w.call('search_notes', { query: 'apple', limit: 1 })) as { results: Hit[] };
    expect(answer.results).toHaveLength(1);
  });

  it.each([
    ['an empty query', { query: '' }, 'query must have at least 1 character(s)'],
    ['a limit over 20', { query: 'apple', limit: 21 }, 'limit must be at most 20'],
    ['no query', {}, 'query is required'],
  ])('refuses %s', async (_, input, error) => {
    expect(await w.call('search_notes', input)).toEqual({ error });
  });
});

describe('get_backlinks', () => {
  it('lists the pages linking to a page, without encrypted sources', async () => {
    await w.writeBlocks('Tart', doc(p('Goes well with ', mention('Pie'))));
    await w.writeBlocks('Secret', doc(p('See ', mention('Pie'))));
    const answer = (await w.call('get_backlinks', { pageId: 'Pie' })) as { indexing: boolean; backlinks: Record<string, unknown>[] };
    expect(answer.indexing).toBe(false);
    expect(answer.backlinks).toEqual([
      { sourceId: 'Tart', title: 'Tart', path: ['Recipes', 'Tart'], kind: 'mention', blockId: expect.any(String), context: expect.stringMatching(/^<note_content>\nGoes well with/) },
    ]);
  });

  it.each([
    ['a missing page', 'Nowhere', 'Page not found: Nowhere'],
    ['a page in the trash', 'Old', 'Page not found: Old'],
    ['an encrypted page', 'Secret', 'This page is end-to-end encrypted. Open it in the Norvane app.'],
  ])('refuses %s', async (_, pageId, error) => {
    expect(await w.call('get_backlinks', { pageId })).toEqual({ error, pageId });
  });
});
