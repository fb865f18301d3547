import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createPageTemplate } from '../documents/page-templates';
import { setEncrypted, trashNode } from '../documents/tree-changes';
import { fid, P } from '../databases/testing/fixture';
import { agentActions } from './database-session';
import { openAgentWorkspace, type AgentWorkspace } from './testing/agent-workspace';

let w: AgentWorkspace;
let db: string;
beforeEach(async () => {
  w = await openAgentWorkspace('page Notes');
  db = await w.addDatabase([{ id: fid('r1'), title: 'One', cells: { [P.number]: 1 } }]);
});
afterEach(() => w.close());

describe('list_templates', () => {
  it('lists the page templates without a database', async () => {
    const template = createPageTemplate(w.index, { name: 'Meeting', icon: '📝', userId: 'u1' });
    const plain = createPageTemplate(w.index, { name: 'Plain', userId: 'u1' });
    expect(await w.call('list_templates', {})).toEqual({
      templates: [
        { id: template.id, name: 'Meeting', icon: '📝' },
        { id: plain.id, name: 'Plain' },
      ],
    });
  });

  it('lists a database\'s row templates and which is the default', async () => {
    const ids = await w.withDatabase(db, (doc) => {
      const { actions } = agentActions(w.context, w.index, doc, db);
      const bug = actions.addTemplate({ name: 'Bug', icon: '🐞' })!;
      const idea = actions.addTemplate({ name: 'Idea' })!;
      actions.setDefaultTemplate(idea);
      return { bug, idea };
    });
    expect(await w.call('list_templates', { databaseId: db })).toEqual({
      databaseId: db,
      templates: [
        { id: ids.bug, name: 'Bug', icon: '🐞', isDefault: false },
        { id: ids.idea, name: 'Idea', isDefault: true },
      ],
    });
  });

  it.each([
    ['a page', () => 'Notes', 'Database not found: Notes'],
    ['a trashed database', () => (trashNode(w.index, db), db), 'Database not found: ' + fid('db')],
    ['an encrypted database', () => (setEncrypted(w.index, [db], true), db), 'This page is end-to-end encrypted. Open it in the Norvane app.'],
  ])('refuses %s', async (_, target, error) => {
    const databaseId = target();
    expect(await w.call('list_templates', { databaseId })).toEqual({ error, databaseId });
  });
});

describe('list_databases', () => {
  it('lists the databases outside the trash with their sizes', async () => {
    const answer = (await w.call('list_databases', {})) as { databases: Record<string, unknown>[] };
    expect(answer.databases).toEqual([{ id: db, title: 'Tasks', path: ['Tasks'], propertyCount: 16, rowCount: 1, updatedAt: expect.any(String) }]);
    trashNode(w.index, db);
    expect(await w.call('list_databases', {})).toEqual({ databases: [] });
  });
});
