import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { openAgentWorkspace, type AgentWorkspace } from './testing/agent-workspace';

const READING = [
  'daily_tasks',
  'get_backlinks',
  'list_databases',
  'list_templates',
  'list_trash',
  'list_tree',
  'list_unreviewed',
  'query_database',
  'read_canvas',
  'read_page',
  'search_notes',
];
const CHANGING = [
  'add_database_property',
  'add_database_row',
  'add_diagram',
  'add_view',
  'create_database',
  'create_folder',
  'create_page',
  'delete_database_property',
  'delete_node',
  'delete_view',
  'edit_blocks',
  'edit_canvas',
  'mark_reviewed',
  'move_node',
  'rename_node',
  'restore',
  'set_task_stage',
  'trash_database_row',
  'update_database_property',
  'update_database_row',
  'update_page',
  'update_view',
  'upsert_database_rows',
];

let w: AgentWorkspace;
beforeEach(async () => {
  w = await openAgentWorkspace('page Notes');
});
afterEach(() => w.close());

describe('the tool set', () => {
  it.each([
    ['a read-only workspace gets the reading tools alone', false, READING],
    ['edit rights add the changing tools', true, [...READING, ...CHANGING].sort()],
  ])('%s', (_, canEdit, names) => {
    expect([...w.tools({ canEdit }).keys()].sort()).toEqual(names);
  });

  it('gives no changing tool when edit rights are not stated', () => {
    expect([...w.tools({ canEdit: undefined }).keys()].sort()).toEqual(READING);
  });

  it('describes every tool with a closed object schema', () => {
    for (const tool of w.tools().values()) {
      expect(tool.description.length).toBeGreaterThan(10);
      expect(tool.inputSchema).toMatchObject({ type: 'object', additionalProperties: false });
    }
  });

  it.each([
    ['a list', []],
    ['a number', 7],
    ['null fields', { pageId: null, nodeId: null, databaseId: null }],
  ])('answers %s as input with a refusal, never throwing', async (_, input) => {
    for (const tool of w.tools().values()) {
      const result = await tool.execute(input);
      if (!('error' in result)) expect(tool.name).toMatch(/^(list_|daily_tasks)/);
    }
  });
});
