// Undo and Reapply on a change card over a real opened workspace: an edit's title and Markdown, a move and its
// failures, a rename of an item that is gone.
import { afterEach, describe, expect, it } from 'vitest';
import type { PageChange } from '../../chat/thread-shape';
import { createNode, trashNode } from '../../documents/tree-changes';
import { getNode } from '../../documents/tree-queries';
import { isExpanded } from '../../documents/user-doc';
import { createWorkspaceRegistry } from '../../documents/workspace-registry';
import { replacePageContent } from '../../editor/edits/page-content';
import { blocksToMarkdown } from '../../editor/convert';
import { doc, p } from '../../editor/schema/test-notation';
import { readPage } from '../../editor/schema/fragment';
import { MemoryStore } from '../../store/memory/memory-store';
import { openWorkspace } from '../../workspaces/open-workspace';
import type { WorkspaceValue } from '../../workspaces/workspace-provider';
import { canToggle, TOGGLE_TEXTS, togglePageChange } from './toggle-change';

let count = 0;
let close: (() => void) | null = null;
afterEach(() => {
  close?.();
  close = null;
});

async function open(): Promise<WorkspaceValue> {
  const store = new MemoryStore();
  const registry = createWorkspaceRegistry(store, { withLock: (_: string, work: () => Promise<unknown>) => work() } as never);
  const id = 'toggle' + ++count;
  await registry.addWorkspace({ id, name: 'Notes', createdAt: 1 });
  const opened = await openWorkspace(store, registry, id);
  if (opened.state.kind !== 'ready') throw new Error('workspace did not open');
  close = () => opened.close();
  const workspace = opened.state.value;
  for (const [nodeId, kind, parentId] of [['work', 'folder', null], ['home', 'folder', null], ['plan', 'page', 'work']] as const) {
    createNode(workspace.indexDoc, { id: nodeId, kind, title: nodeId, parentId, userId: workspace.userId });
  }
  return workspace;
}

async function markdownOf(workspace: WorkspaceValue, id: string) {
  const handle = await workspace.docs.openPage(id);
  const text = blocksToMarkdown(readPage(handle.doc)).trim();
  handle.release();
  return text;
}

const change = (extra: Partial<PageChange>): PageChange => ({ kind: 'edit', pageId: 'plan', summary: 's', afterTitle: 'plan', ...extra });

describe('toggling a change', () => {
  it('undoes an edit to the old title and Markdown, and reapplies the new ones', async () => {
    const workspace = await open();
    const handle = await workspace.docs.openPage('plan');
    replacePageContent(handle.doc, doc(p('after')));
    handle.release();
    const edit = change({ beforeTitle: 'Old plan', afterTitle: 'plan', beforeMarkdown: 'before', afterMarkdown: 'after' });
    const undone = await togglePageChange(workspace, edit);
    expect([undone.reverted, getNode(workspace.indexDoc, 'plan')!.title, await markdownOf(workspace, 'plan')]).toEqual([true, 'Old plan', 'before']);
    const again = await togglePageChange(workspace, undone);
    expect([again.reverted, getNode(workspace.indexDoc, 'plan')!.title, await markdownOf(workspace, 'plan')]).toEqual([false, 'plan', 'after']);
  });

  it('moves an item back under its old parent and marks the parent expanded', async () => {
    const workspace = await open();
    const move = change({ kind: 'move', beforeParentId: 'home', afterParentId: 'work' });
    await togglePageChange(workspace, move);
    expect(getNode(workspace.indexDoc, 'plan')!.parentId).toBe('home');
    expect(isExpanded(workspace.userDoc, 'home')).toBe(true);
    await togglePageChange(workspace, { ...move, reverted: true });
    expect(getNode(workspace.indexDoc, 'plan')!.parentId).toBe('work');
  });

  it.each<[string, (workspace: WorkspaceValue) => void, Partial<PageChange>, string]>([
    ['the item is trashed', (w) => trashNode(w.indexDoc, 'plan'), { kind: 'move', beforeParentId: 'home' }, TOGGLE_TEXTS.moveGone],
    ['the old parent is trashed', (w) => trashNode(w.indexDoc, 'home'), { kind: 'move', beforeParentId: 'home' }, TOGGLE_TEXTS.destinationGone],
    ['the old parent is inside the item', (w) => createNode(w.indexDoc, { id: 'inner', kind: 'folder', title: 'inner', parentId: 'work', userId: w.userId }), { kind: 'move', pageId: 'work', beforeParentId: 'inner' }, TOGGLE_TEXTS.cannotMove],
    ['a renamed item is gone', (w) => trashNode(w.indexDoc, 'plan'), { kind: 'rename', beforeTitle: 'Old' }, TOGGLE_TEXTS.renameGone],
  ])('refuses when %s', async (_, before, extra, message) => {
    const workspace = await open();
    before(workspace);
    await expect(togglePageChange(workspace, change(extra))).rejects.toThrow(message);
  });

  it.each<[Partial<PageChange>, boolean]>([
    [{ kind: 'edit' }, true],
    [{ kind: 'edit', activityId: 'a1' }, false],
    [{ kind: 'move', beforeParentId: null }, true],
    [{ kind: 'move' }, false],
    [{ kind: 'rename', beforeTitle: 'Old' }, true],
    [{ kind: 'rename' }, false],
    [{ kind: 'create' }, false],
  ])('%j can be toggled here: %s', (extra, can) => {
    expect(canToggle(change(extra))).toBe(can);
  });
});
