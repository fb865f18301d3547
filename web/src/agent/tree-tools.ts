// The page tree: listing it, making folders, moving, renaming, trashing and restoring items. Every tree rule is
// the tree's own (tree-changes); these tools only find the items, word the refusals for the model and ask first
// before anything goes to the trash.
import type * as Y from 'yjs';
import type { NodeKind, NodeRecord } from '../model/node-record';
import { createNode, moveNode, renameNode, restoreNode, trashNode } from '../documents/tree-changes';
import { TreeCycleError, TreeKindError } from '../documents/tree-errors';
import { descendants, getNode, isInTrash, isRow, listChildren, listTrash } from '../documents/tree-queries';
import type { AgentToolContext } from './agent-context';
import { bypass } from './acting-without-asking';
import { defineTool, refuse, type AgentTool } from './agent-tool';
import { choice, flag, object, text, whole } from './input-schema';
import {
  aiOrigin,
  changed,
  cutTitle,
  ENCRYPTED,
  expandParent,
  isoTime,
  liveNode,
  MAX_INSTRUCTION,
  MAX_REASON,
  MAX_SUMMARY,
  MAX_TITLE,
  pathOf,
  quoted,
  titleOf,
  userIdOf,
} from './workspace-items';
import { pageOf, readCursor } from './paging';

export const MAX_TREE_NODES = 200;
const PREVIEW = 5;

export const DELETE_WAITS =
  'Awaiting user confirmation in the UI. Do not delete or call delete_node again for this item; pause and ask the user to click the confirmation button below so you can continue once they confirm.';

function trashedRefusal(kind: NodeKind): string {
  if (kind === 'database') return 'Cannot change a trashed database';
  if (kind === 'folder') return 'Cannot change a folder in the trash';
  return 'Cannot edit a page in the trash';
}

/** A folder, page or database that may be changed. */
export function changeableNode(context: AgentToolContext, id: string): NodeRecord {
  const node = getNode(context.indexDoc, id);
  if (!node) refuse('Node not found: ' + id);
  if (node.encrypted) refuse(ENCRYPTED);
  if (isInTrash(context.indexDoc, id)) refuse(trashedRefusal(node.kind));
  return node;
}

/** What lies inside an item and is not in the trash yet: it would go with it. */
export function takenAlong(index: Y.Doc, id: string): NodeRecord[] {
  return descendants(index, id).filter((node) => node.trashedAt === undefined);
}

export function trashConfirmation(context: AgentToolContext, node: NodeRecord, nodeKind: string, reason: string | undefined, message: string) {
  const inside = takenAlong(context.indexDoc, node.id);
  const record: Record<string, unknown> = {
    ok: true,
    kind: 'delete_confirmation',
    requiresConfirmation: true,
    status: 'awaiting_user_confirmation',
    nodeId: node.id,
    nodeKind,
    title: titleOf(node),
    path: pathOf(context.indexDoc, node.id),
    descendantCount: inside.length,
    descendantPreview: inside.slice(0, PREVIEW).map(titleOf),
    message,
  };
  const trimmed = reason?.trim();
  if (trimmed) record.reason = trimmed;
  return record;
}

interface ListTreeInput {
  parentId?: string;
  depth?: number;
  kind?: NodeKind;
}

interface TreeLine {
  id: string;
  kind: NodeKind;
  title: string;
  parentId: string | null;
  path: string[];
  depth: number;
  updatedAt: string;
}

function walkTree(context: AgentToolContext, input: ListTreeInput): { total: number; nodes: TreeLine[] } {
  const index = context.indexDoc;
  const maxDepth = input.depth ?? 3;
  const nodes: TreeLine[] = [];
  let total = 0;
  const visit = (parentId: string | null, depth: number) => {
    for (const child of listChildren(index, parentId)) {
      // Rows belong to their database: the database tools read them.
      if (isRow(index, child.id)) continue;
      if (input.kind === undefined || child.kind === input.kind) {
        total++;
        if (nodes.length < MAX_TREE_NODES) {
          nodes.push({
            id: child.id,
            kind: child.kind,
            title: titleOf(child),
            parentId: child.parentId,
            path: pathOf(index, child.id),
            depth,
            updatedAt: isoTime(child.updatedAt),
          });
        }
      }
      if (depth < maxDepth && child.kind !== 'database') visit(child.id, depth + 1);
    }
  };
  visit(input.parentId ?? null, 0);
  return { total, nodes };
}

export function treeTools(context: AgentToolContext): { read: AgentTool[]; edit: AgentTool[] } {
  const index = context.indexDoc;

  const listTree = defineTool<ListTreeInput>({
    name: 'list_tree',
    description:
      'List the workspace tree depth-first from a parent (the root when left out): folders, pages and databases, without database rows. depth 0 lists only the direct children.',
    input: object({ parentId: text(), depth: whole(0, 5), kind: choice(['folder', 'page', 'database']) }),
    run(input) {
      if (input.parentId !== undefined) {
        const parent = liveNode(context, input.parentId);
        if (!parent || parent.kind === 'database') refuse('Parent node not found: ' + input.parentId);
      }
      const { total, nodes } = walkTree(context, input);
      return { truncated: total > nodes.length, total, nodes };
    },
  });

  const listTrashTool = defineTool<{ limit?: number; cursor?: string }>({
    name: 'list_trash',
    description: 'List the items in the Trash, newest first. Pass nextCursor back as cursor for the next page.',
    input: object({ limit: whole(1, 50), cursor: text() }),
    run(input) {
      const trashed = listTrash(index).sort((a, b) => b.trashedAt! - a.trashedAt! || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
      const { items, nextCursor } = pageOf(trashed, readCursor(input.cursor), input.limit ?? 50);
      return {
        items: items.map((node) => ({ id: node.id, kind: isRow(index, node.id) ? 'row' : node.kind, title: titleOf(node), trashedAt: isoTime(node.trashedAt!), path: pathOf(index, node.id) })),
        nextCursor,
      };
    },
  });

  const createFolder = defineTool<{ title: string; parentId?: string }>({
    name: 'create_folder',
    description: 'Create a folder at the workspace root or inside another folder.',
    input: object({ title: text({ max: MAX_TITLE }), parentId: text() }, ['title']),
    async run(input) {
      const title = cutTitle(input.title);
      if (!title) refuse('Folder title is required.');
      const parentId = input.parentId ?? null;
      if (parentId !== null) {
        const parent = liveNode(context, parentId);
        if (!parent || parent.kind !== 'folder') refuse('Folders can only be created at the workspace root or inside another folder.');
      }
      const node = createNode(index, { kind: 'folder', title, parentId, origin: aiOrigin(context), userId: userIdOf(context) });
      expandParent(context, parentId);
      return changed(context, {
        ok: true,
        kind: 'folder_create',
        nodeId: node.id,
        title,
        path: pathOf(index, node.id),
        summary: 'Created folder ' + quoted(title),
      });
    },
  });

  const moveNodeTool = defineTool<{ nodeId: string; parentId?: string; summary?: string }>({
    name: 'move_node',
    description: 'Move a page, folder or database under a folder or page, or to the workspace root when parentId is left out.',
    input: object({ nodeId: text(), parentId: text(), summary: text({ max: MAX_SUMMARY }) }, ['nodeId']),
    async run(input) {
      const node = changeableNode(context, input.nodeId);
      if (isRow(index, node.id)) refuse('Cannot move a database row.');
      const parentId = input.parentId ?? null;
      let target: NodeRecord | undefined;
      if (parentId !== null) {
        target = liveNode(context, parentId);
        if (!target) refuse('Target parent not found: ' + parentId);
        if (target.kind === 'database') refuse('Cannot move items directly into a database.');
        if (target.encrypted) refuse(ENCRYPTED);
      }
      const beforeParentId = node.parentId;
      const beforePath = pathOf(index, node.id);
      try {
        moveNode(index, node.id, { parentId });
      } catch (error) {
        if (error instanceof TreeCycleError) refuse('Cannot move a folder or page into itself.');
        if (error instanceof TreeKindError) refuse('Cannot move this item into that target.');
        throw error;
      }
      expandParent(context, parentId);
      const title = titleOf(node);
      return changed(context, {
        ok: true,
        kind: 'node_move',
        nodeId: node.id,
        nodeKind: node.kind,
        title,
        beforeParentId,
        afterParentId: parentId,
        beforePath,
        afterPath: pathOf(index, node.id),
        summary: input.summary?.trim() || 'Moved ' + quoted(title) + ' to ' + (target ? titleOf(target) : 'workspace root'),
      });
    },
  });

  const renameNodeTool = defineTool<{ nodeId: string; title: string }>({
    name: 'rename_node',
    description: 'Rename a folder, page or database.',
    input: object({ nodeId: text(), title: text({ min: 1, max: MAX_TITLE }) }, ['nodeId', 'title']),
    async run(input) {
      const title = cutTitle(input.title);
      if (!title) refuse('Title is required.');
      const node = changeableNode(context, input.nodeId);
      const beforeTitle = titleOf(node);
      renameNode(index, node.id, title);
      return changed(context, {
        ok: true,
        kind: 'node_rename',
        nodeId: node.id,
        nodeKind: isRow(index, node.id) ? 'row' : node.kind,
        beforeTitle,
        afterTitle: title,
        path: pathOf(index, node.id),
        summary: 'Renamed ' + quoted(beforeTitle) + ' to ' + quoted(title),
      });
    },
  });

  const deleteNode = defineTool<{ nodeId: string; reason?: string; confirm?: boolean; userInstruction?: string }>({
    name: 'delete_node',
    description:
      'Move a folder, page or database with everything inside it to the Trash. The person confirms in the chat unless confirm is true and userInstruction quotes their own latest message word for word.',
    input: object(
      { nodeId: text(), reason: text({ max: MAX_REASON }), confirm: flag(), userInstruction: text({ max: MAX_INSTRUCTION }) },
      ['nodeId'],
    ),
    async run(input) {
      const node = changeableNode(context, input.nodeId);
      if (isRow(index, node.id)) refuse('Cannot delete a database row with delete_node. Use trash_database_row.');
      const without = bypass(context, input);
      if (!without) return trashConfirmation(context, node, node.kind, input.reason, DELETE_WAITS);
      const title = titleOf(node);
      const path = pathOf(index, node.id);
      const descendantCount = takenAlong(index, node.id).length;
      trashNode(index, node.id);
      return changed(context, {
        ok: true,
        kind: 'node_trashed',
        nodeId: node.id,
        nodeKind: node.kind,
        title,
        path,
        descendantCount,
        summary: 'Moved ' + quoted(title) + ' to Trash',
        doneWithoutAsking: without,
      });
    },
  });

  const restore = defineTool<{ nodeId: string }>({
    name: 'restore',
    description: 'Take an item out of the Trash, with what was trashed together with it.',
    input: object({ nodeId: text() }, ['nodeId']),
    async run(input) {
      const node = getNode(index, input.nodeId);
      if (!node) refuse('Node not found: ' + input.nodeId);
      if (node.trashedAt === undefined) refuse('This item is not in the Trash');
      if (node.encrypted) refuse(ENCRYPTED);
      const row = isRow(index, node.id);
      if (row && isInTrash(index, node.parentId!)) refuse('Restore the database first');
      restoreNode(index, node.id);
      const title = titleOf(node);
      return changed(context, {
        ok: true,
        kind: 'restore',
        nodeId: node.id,
        nodeKind: row ? 'row' : node.kind,
        title,
        summary: 'Restored ' + quoted(title) + ' from Trash',
      });
    },
  });

  return { read: [listTree, listTrashTool], edit: [createFolder, moveNodeTool, renameNodeTool, deleteNode, restore] };
}
