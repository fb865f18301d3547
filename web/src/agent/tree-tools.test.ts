import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { ORIGIN_LOCAL } from '../documents/origins';
import { nodesMap } from '../model/node-record';
import { renderTree, outline } from '../documents/testing/tree-fixture';
import { setEncrypted, trashNode } from '../documents/tree-changes';
import { getNode } from '../documents/tree-queries';
import { isExpanded } from '../documents/user-doc';
import { DELETE_WAITS } from './tree-tools';
import { openAgentWorkspace, type AgentWorkspace } from './testing/agent-workspace';

const TREE = `
  folder Projects
    page Plan
      page Notes
    page Draft
  folder Archive
  database Tasks
    page Task1
  page Loose
`;

let w: AgentWorkspace;
beforeEach(async () => {
  w = await openAgentWorkspace(TREE);
});
afterEach(() => w.close());

describe('list_tree', () => {
  it('walks depth-first from the root without database rows, each node with its path and depth', async () => {
    const answer = (await w.call('list_tree', {})) as { total: number; truncated: boolean; nodes: { id: string; path: string[]; depth: number }[] };
    expect(answer.nodes.map((node) => [node.id, node.depth])).toEqual([
      ['Projects', 0],
      ['Plan', 1],
      ['Notes', 2],
      ['Draft', 1],
      ['Archive', 0],
      ['Tasks', 0],
      ['Loose', 0],
    ]);
    expect(answer.nodes[2].path).toEqual(['Projects', 'Plan', 'Notes']);
    expect(answer).toMatchObject({ total: 7, truncated: false });
  });

  it.each([
    ['only the direct children at depth 0', { depth: 0 }, ['Projects', 'Archive', 'Tasks', 'Loose']],
    ['from a parent', { parentId: 'Projects' }, ['Plan', 'Notes', 'Draft']],
    ['one kind, walking through the others', { kind: 'page' }, ['Plan', 'Notes', 'Draft', 'Loose']],
    ['folders only', { kind: 'folder' }, ['Projects', 'Archive']],
  ])('lists %s', async (_, input, ids) => {
    const answer = (await w.call('list_tree', input)) as { nodes: { id: string }[] };
    expect(answer.nodes.map((node) => node.id)).toEqual(ids);
  });

  it('leaves trashed items out and refuses a missing or trashed parent', async () => {
    trashNode(w.index, 'Draft');
    const answer = (await w.call('list_tree', { parentId: 'Projects' })) as { nodes: { id: string }[] };
    expect(answer.nodes.map((node) => node.id)).toEqual(['Plan', 'Notes']);
    expect(await w.call('list_tree', { parentId: 'Draft' })).toEqual({ error: 'Parent node not found: Draft' });
    expect(await w.call('list_tree', { depth: 6 })).toEqual({ error: 'depth must be at most 5' });
  });

  it('gives the first 200 nodes of a larger tree and says it cut them', async () => {
    const big = await openAgentWorkspace(Array.from({ length: 205 }, (_, i) => 'page P' + i).join('\n'));
    const answer = (await big.call('list_tree', {})) as { total: number; truncated: boolean; nodes: unknown[] };
    expect([answer.total, answer.truncated, answer.nodes.length]).toEqual([205, true, 200]);
    big.close();
  });
});

describe('create_folder', () => {
  it('creates a folder with the AI origin under a folder, which opens in the tree', async () => {
    const result = await w.call('create_folder', { title: '  Reading list ', parentId: 'Projects' });
    expect(result).toMatchObject({ ok: true, kind: 'folder_create', title: 'Reading list', path: ['Projects', 'Reading list'], summary: 'Created folder "Reading list"', madeInBrowser: true });
    const node = getNode(w.index, result.nodeId as string)!;
    expect(node).toMatchObject({ kind: 'folder', parentId: 'Projects', origin: { by: 'ai', model: 'test-model', reviewed: false } });
    expect(isExpanded(w.userDoc, 'Projects')).toBe(true);
  });

  it.each([
    ['a blank title', { title: '   ' }, 'Folder title is required.'],
    ['a page as the parent', { title: 'X', parentId: 'Plan' }, 'Folders can only be created at the workspace root or inside another folder.'],
    ['a database as the parent', { title: 'X', parentId: 'Tasks' }, 'Folders can only be created at the workspace root or inside another folder.'],
    ['a title over 200 characters', { title: 'x'.repeat(201) }, 'title must have at most 200 characters'],
  ])('refuses %s and creates nothing', async (_, input, error) => {
    const before = renderTree(w.index);
    expect(await w.call('create_folder', input)).toEqual({ error });
    expect(renderTree(w.index)).toBe(before);
  });
});

describe('undo', () => {
  it('takes the agent\'s tree changes back as the person\'s own undo does', async () => {
    const undo = new Y.UndoManager(nodesMap(w.index), { trackedOrigins: new Set([ORIGIN_LOCAL]) });
    const before = renderTree(w.index);
    const made = await w.call('create_folder', { title: 'Temp' });
    undo.stopCapturing();
    await w.call('move_node', { nodeId: 'Loose', parentId: made.nodeId });
    undo.undo();
    undo.undo();
    expect(renderTree(w.index)).toBe(before);
  });
});

describe('move_node', () => {
  it('moves a page under another parent and says where it went', async () => {
    const result = await w.call('move_node', { nodeId: 'Draft', parentId: 'Archive' });
    expect(result).toMatchObject({
      ok: true,
      kind: 'node_move',
      nodeKind: 'page',
      beforeParentId: 'Projects',
      afterParentId: 'Archive',
      beforePath: ['Projects', 'Draft'],
      afterPath: ['Archive', 'Draft'],
      summary: 'Moved "Draft" to Archive',
    });
    expect(isExpanded(w.userDoc, 'Archive')).toBe(true);
  });

  it('moves to the workspace root without a parent', async () => {
    expect(await w.call('move_node', { nodeId: 'Notes', summary: 'Out it goes' })).toMatchObject({ afterParentId: null, summary: 'Out it goes' });
    expect(getNode(w.index, 'Notes')!.parentId).toBeNull();
  });

  it.each([
    ['a database row', { nodeId: 'Task1', parentId: 'Archive' }, 'Cannot move a database row.'],
    ['into a database', { nodeId: 'Loose', parentId: 'Tasks' }, 'Cannot move items directly into a database.'],
    ['into itself', { nodeId: 'Plan', parentId: 'Plan' }, 'Cannot move a folder or page into itself.'],
    ['into its own descendant', { nodeId: 'Projects', parentId: 'Notes' }, 'Cannot move a folder or page into itself.'],
    ['to a missing parent', { nodeId: 'Loose', parentId: 'Nowhere' }, 'Target parent not found: Nowhere'],
    ['a missing item', { nodeId: 'Nowhere' }, 'Node not found: Nowhere'],
  ])('refuses %s, changing nothing', async (_, input, error) => {
    const before = renderTree(w.index);
    expect(await w.call('move_node', input)).toEqual({ error, nodeId: input.nodeId });
    expect(renderTree(w.index)).toBe(before);
  });

  it('refuses an item in the trash and an encrypted page', async () => {
    trashNode(w.index, 'Archive');
    setEncrypted(w.index, ['Loose'], true);
    expect(await w.call('move_node', { nodeId: 'Archive' })).toEqual({ error: 'Cannot change a folder in the trash', nodeId: 'Archive' });
    expect(await w.call('move_node', { nodeId: 'Loose', parentId: 'Projects' })).toEqual({
      error: 'This page is end-to-end encrypted. Open it in the Norvane app.',
      nodeId: 'Loose',
    });
  });
});

describe('rename_node', () => {
  it('renames and quotes both titles', async () => {
    expect(await w.call('rename_node', { nodeId: 'Plan', title: 'Roadmap' })).toMatchObject({
      ok: true,
      kind: 'node_rename',
      nodeKind: 'page',
      beforeTitle: 'Plan',
      afterTitle: 'Roadmap',
      path: ['Projects', 'Roadmap'],
      summary: 'Renamed "Plan" to "Roadmap"',
    });
  });

  it.each([
    ['a blank title', { nodeId: 'Plan', title: '  ' }, 'Title is required.'],
    ['an empty title', { nodeId: 'Plan', title: '' }, 'title must have at least 1 character(s)'],
    ['a field it does not know', { nodeId: 'Plan', title: 'A', icon: 'x' }, 'Unknown field icon'],
  ])('refuses %s', async (_, input, error) => {
    expect(await w.call('rename_node', input)).toEqual({ error, nodeId: 'Plan' });
    expect(getNode(w.index, 'Plan')!.title).toBe('Plan');
  });
});

describe('delete_node', () => {
  it('asks first, showing what would go with the item, and changes nothing', async () => {
    trashNode(w.index, 'Notes');
    const result = await w.call('delete_node', { nodeId: 'Projects', reason: '  stale  ' });
    expect(result).toEqual({
      ok: true,
      kind: 'delete_confirmation',
      requiresConfirmation: true,
      status: 'awaiting_user_confirmation',
      nodeId: 'Projects',
      nodeKind: 'folder',
      title: 'Projects',
      path: ['Projects'],
      descendantCount: 2,
      descendantPreview: ['Plan', 'Draft'],
      reason: 'stale',
      message: DELETE_WAITS,
    });
    expect(getNode(w.index, 'Projects')!.trashedAt).toBeUndefined();
  });

  it('trashes at once when the person typed the quoted instruction', async () => {
    w.say('Please delete the Projects folder, it is done');
    const result = await w.call('delete_node', { nodeId: 'Projects', confirm: true, userInstruction: 'delete the projects folder' });
    expect(result).toMatchObject({
      ok: true,
      kind: 'node_trashed',
      title: 'Projects',
      descendantCount: 3,
      summary: 'Moved "Projects" to Trash',
      doneWithoutAsking: { reason: 'quote', quote: 'delete the projects folder' },
      madeInBrowser: true,
    });
    expect(renderTree(w.index)).toBe(outline('folder Archive\ndatabase Tasks\n  page Task1\npage Loose'));
  });

  it('trashes at once with the setting on', async () => {
    expect(await w.call('delete_node', { nodeId: 'Loose' }, { allowWithoutAsking: true })).toMatchObject({ kind: 'node_trashed', doneWithoutAsking: { reason: 'setting' } });
    expect(getNode(w.index, 'Loose')!.trashedAt).toBeTypeOf('number');
  });

  it('asks when the quote was typed only in an earlier message', async () => {
    w.say('delete the loose page');
    w.say('actually, wait');
    expect(await w.call('delete_node', { nodeId: 'Loose', confirm: true, userInstruction: 'delete the loose page' })).toMatchObject({ kind: 'delete_confirmation' });
  });

  it('refuses a database row and names the row tool', async () => {
    expect(await w.call('delete_node', { nodeId: 'Task1' }, { allowWithoutAsking: true })).toEqual({
      error: 'Cannot delete a database row with delete_node. Use trash_database_row.',
      nodeId: 'Task1',
    });
    expect(getNode(w.index, 'Task1')!.trashedAt).toBeUndefined();
  });
});

describe('restore and list_trash', () => {
  it('lists what is in the trash newest first and restores an item with what went with it', async () => {
    trashNode(w.index, 'Loose');
    trashNode(w.index, 'Projects');
    const listed = (await w.call('list_trash', {})) as { items: { id: string; kind: string; path: string[] }[]; nextCursor: string | null };
    expect(listed.items.map((item) => item.id).sort()).toEqual(['Loose', 'Projects']);
    expect(listed.nextCursor).toBeNull();
    expect(await w.call('restore', { nodeId: 'Projects' })).toMatchObject({ ok: true, kind: 'restore', nodeKind: 'folder', summary: 'Restored "Projects" from Trash' });
    expect(getNode(w.index, 'Notes')!.trashedAt).toBeUndefined();
  });

  it('pages through the trash with its cursor', async () => {
    for (const id of ['Loose', 'Archive', 'Draft']) trashNode(w.index, id);
    const first = (await w.call('list_trash', { limit: 2 })) as { items: { id: string }[]; nextCursor: string };
    const second = (await w.call('list_trash', { limit: 2, cursor: first.nextCursor })) as { items: { id: string }[]; nextCursor: string | null };
    expect(first.nextCursor).toBe('2');
    expect([...first.items, ...second.items].map((item) => item.id).sort()).toEqual(['Archive', 'Draft', 'Loose']);
    expect(second.nextCursor).toBeNull();
  });

  it.each([
    ['an item not in the trash', 'Loose', 'This item is not in the Trash'],
    ['a missing item', 'Nowhere', 'Node not found: Nowhere'],
  ])('refuses %s', async (_, nodeId, error) => {
    expect(await w.call('restore', { nodeId })).toEqual({ error, nodeId });
  });

  it('refuses a row whose database is in the trash', async () => {
    trashNode(w.index, 'Task1');
    trashNode(w.index, 'Tasks');
    expect(await w.call('restore', { nodeId: 'Task1' })).toEqual({ error: 'Restore the database first', nodeId: 'Task1' });
  });

});
