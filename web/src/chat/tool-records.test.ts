// The pills and records of the agent's tool calls: labels while running and when done, failures, summaries, and
// what a result leaves on its call for the cards.
import { describe, expect, it } from 'vitest';
import type { ToolCallRecord } from './thread-shape';
import { pillText, recordToolResult } from './tool-records';

const call = (name: string, status: ToolCallRecord['status'], extra: Partial<ToolCallRecord> = {}): ToolCallRecord => ({ id: 'c', name, status, ...extra });

describe('the pill text', () => {
  it.each<[string, ToolCallRecord, string]>([
    ['a running tool', call('list_tree', 'running'), 'Browsing workspace…'],
    ['a search with its query', call('search_notes', 'running', { input: { query: 'garden' } }), 'Searching notes for “garden”…'],
    ['a long title, cut to 40', call('create_page', 'running', { input: { title: '  ' + 'T'.repeat(45) } }), `Creating “${'T'.repeat(39)}…”…`],
    ['a diagram into a new frame', call('add_diagram', 'running', { input: { place: { title: 'Flow' } } }), 'Drawing “Flow”…'],
    ['an unknown tool running', call('teleport', 'running'), 'Working…'],
    ['a failed tool', call('move_node', 'error', { summary: 'No such page' }), 'Moving item failed'],
    ['an unknown tool failed', call('teleport', 'error'), 'Failed'],
    ['an unknown tool done', call('teleport', 'done'), 'Done'],
    ['a done search', call('search_notes', 'done', { input: { query: 'garden' }, summary: 'Found 2 matching notes' }), 'Searched notes for “garden”'],
    ['a read page', call('read_page', 'done', { summary: 'Read Plan (truncated)' }), 'Read Plan (truncated)'],
    ['a missing page', call('read_page', 'done', { summary: 'Page not found: x' }), 'Read page'],
    ['a listing', call('list_databases', 'done', { summary: 'Found 3 databases' }), 'Listed databases'],
    ['a change card', call('update_page', 'done', { summary: 'Updated “Plan”', change: { kind: 'edit', pageId: 'p', summary: 'Updated “Plan”', afterTitle: 'Plan' } }), 'Updated “Plan”'],
    ['a server tool', call('undo_activity', 'done'), 'Undone'],
  ])('%s', (_, item, text) => {
    expect(pillText(item)).toBe(text);
  });
});

describe('recording a tool result', () => {
  it('shows a non-blank error as the pill text and marks the call failed', () => {
    expect(recordToolResult('update_page', { error: 'Page is locked' })).toEqual({ summary: 'Page is locked', failed: true });
    expect(recordToolResult('update_page', { error: '  ', ok: false })).toMatchObject({ failed: false });
  });

  it.each<[string, unknown, string]>([
    ['search_notes', { results: [{}] }, 'Found 1 matching note'],
    ['search_notes', { results: [{}, {}, {}] }, 'Found 3 matching notes'],
    ['read_page', { title: 'Plan', truncated: true }, 'Read Plan (truncated)'],
    ['read_page', {}, 'Read page'],
    ['list_tree', { items: [1] }, 'Listed 1 item'],
    ['list_databases', { databases: [1, 2] }, 'Found 2 databases'],
    ['query_database', { title: 'Tasks', rows: [1, 2], totalRows: 9 }, 'Queried Tasks (2 of 9 rows)'],
    ['update_page', { ok: false, title: 'Plan' }, 'Updated Plan'],
    ['delete_node', { title: 'Old' }, 'Delete confirmation for Old'],
    ['get_backlinks', {}, 'Completed'],
  ])('%s %j is summarised %j', (name, output, summary) => {
    expect(recordToolResult(name, output).summary).toBe(summary);
  });

  it.each<[string, unknown, object]>([
    [
      'update_page',
      { ok: true, pageId: 'p', title: 'Plan', beforeTitle: 'Old', beforeMarkdown: 'a', afterMarkdown: 'b' },
      { kind: 'edit', pageId: 'p', nodeKind: 'page', summary: 'Updated “Plan”', afterTitle: 'Plan', beforeTitle: 'Old', beforeMarkdown: 'a', afterMarkdown: 'b', madeInBrowser: true },
    ],
    ['create_folder', { ok: true, kind: 'folder_create', nodeId: 'f', path: ['Work', 'New'] }, { kind: 'create_folder', pageId: 'f', nodeKind: 'folder', summary: 'Created folder “Untitled folder”', afterTitle: 'Untitled folder', afterPath: ['Work', 'New'], madeInBrowser: true }],
    [
      'move_node',
      { ok: true, pageId: 'p', title: 'Plan', nodeKind: 'database', beforeParentId: null, afterParentId: 'w', summary: 'Moved it', activityId: 'act-1' },
      { kind: 'move', pageId: 'p', nodeKind: 'database', summary: 'Moved it', afterTitle: 'Plan', beforeParentId: null, afterParentId: 'w', activityId: 'act-1' },
    ],
    ['rename_node', { ok: true, pageId: 'p', title: 'New', beforeTitle: 'Old' }, { kind: 'rename', pageId: 'p', summary: 'Renamed to “New”', afterTitle: 'New', beforeTitle: 'Old', madeInBrowser: true }],
  ])('%s keeps its page change', (name, output, change) => {
    expect(recordToolResult(name, output).change).toEqual(change);
  });

  it('keeps confirmations and whole results for their cards', () => {
    const asked = recordToolResult('delete_node', {
      ok: true,
      kind: 'delete_confirmation',
      requiresConfirmation: true,
      status: 'awaiting_user_confirmation',
      nodeId: 'n',
      nodeKind: 'folder',
      title: 'Old',
      path: ['Work'],
      descendantCount: 2,
      descendantPreview: ['a', 'b'],
      message: 'Awaiting user confirmation in the UI.',
    });
    expect(asked).toMatchObject({ summary: 'Confirmation needed: Old', confirmation: { kind: 'delete_node', status: 'pending', descendantCount: 2, descendantPreview: ['a', 'b'] } });
    expect(recordToolResult('edit_canvas', { kind: 'canvas_confirmation', pageId: 'p', title: ' ', items: [] }).summary).toBe('Confirmation needed: canvas');
    const row = { kind: 'row_edit', summary: 'Updated a row in Tasks', rowId: 'r' };
    expect(recordToolResult('update_database_row', row)).toEqual({ summary: 'Updated a row in Tasks', failed: false, result: row });
  });
});
