import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createNode, trashNode } from '../documents/tree-changes';
import { getNode } from '../documents/tree-queries';
import type { NodeOrigin } from '../model/node-record';
import { openAgentWorkspace, type AgentWorkspace } from './testing/agent-workspace';

let w: AgentWorkspace;
beforeEach(async () => {
  w = await openAgentWorkspace('folder Docs');
  const made = (id: string, origin: NodeOrigin, createdAt: number) =>
    createNode(w.index, { id, kind: 'page', title: id, parentId: 'Docs', origin, createdAt, userId: 'u1' });
  made('AiOld', { by: 'ai', model: 'm', reviewed: false }, 100);
  made('AiNew', { by: 'ai', reviewed: false }, 300);
  made('Clip', { by: 'capture', sourceUrl: 'https://news.example/a', reviewed: false }, 200);
  made('Seen', { by: 'ai', reviewed: true }, 400);
  made('Mine', { by: 'user', reviewed: true }, 500);
  made('Binned', { by: 'ai', reviewed: false }, 600);
  trashNode(w.index, 'Binned');
});
afterEach(() => w.close());

const ids = (answer: Record<string, unknown>) => (answer.items as { id: string }[]).map((item) => item.id);

describe('list_unreviewed', () => {
  it.each([
    ['every unreviewed item, newest first', {}, ['AiNew', 'Clip', 'AiOld']],
    ['the AI\'s only', { by: 'ai' }, ['AiNew', 'AiOld']],
    ['captures only', { by: 'capture' }, ['Clip']],
  ])('lists %s, never the trash', async (_, input, expected) => {
    expect(ids(await w.call('list_unreviewed', input))).toEqual(expected);
  });

  it('describes each item and pages with its cursor', async () => {
    const first = await w.call('list_unreviewed', { limit: 2 });
    expect((first.items as unknown[])[1]).toEqual({ id: 'Clip', kind: 'page', title: 'Clip', by: 'capture', path: ['Docs', 'Clip'], createdAt: '1970-01-01T00:00:00.200Z' });
    expect(first.nextCursor).toBe('2');
    expect(ids(await w.call('list_unreviewed', { limit: 2, cursor: '2' }))).toEqual(['AiOld']);
  });
});

describe('mark_reviewed', () => {
  it('marks only the items with an unreviewed origin, in one change', async () => {
    let transactions = 0;
    w.index.on('afterTransaction', () => transactions++);
    const result = await w.call('mark_reviewed', { ids: ['AiOld', 'Clip', 'Mine', 'Seen', 'AiOld'] });
    expect(result).toEqual({ ok: true, kind: 'review', marked: 2, ids: ['AiOld', 'Clip'], summary: 'Marked 2 item(s) as reviewed', madeInBrowser: true });
    expect(transactions).toBe(1);
    expect(getNode(w.index, 'Clip')!.origin).toEqual({ by: 'capture', sourceUrl: 'https://news.example/a', reviewed: true });
    expect(getNode(w.index, 'Mine')!.origin).toEqual({ by: 'user', reviewed: true });
  });

  it.each([
    ['no ids', { ids: [] }, 'ids must hold 1 to 100 node ids'],
    ['more than 100 ids', { ids: Array.from({ length: 101 }, (_, i) => 'n' + i) }, 'ids must hold 1 to 100 node ids'],
    ['unknown ids, naming them all', { ids: ['AiOld', 'x1', 'x2'] }, 'Node not found: x1, x2'],
  ])('refuses %s and marks nothing', async (_, input, error) => {
    expect(await w.call('mark_reviewed', input)).toEqual({ error });
    expect(getNode(w.index, 'AiOld')!.origin.reviewed).toBe(false);
  });
});
