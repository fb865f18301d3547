// Page bodies: reading a page as Markdown, replacing its title or body, creating pages, and block edits by id.
// Page bodies are written by the page's own block operations with the origin "local", so the editor's undo takes
// them back like the person's own edits; each edit tells the page's viewers which blocks it touched.
import type { Node as PMNode } from '@tiptap/pm/model';
import { getCanvasElement } from '../canvas/surface';
import { createNode, renameNode } from '../documents/tree-changes';
import { getNode, isInTrash, isRow } from '../documents/tree-queries';
import { ORIGIN_LOCAL } from '../documents/origins';
import { blocksToMarkdown, markdownToBlocks } from '../editor/convert';
import { applyBlockEdits, blockChangesById, BlockEditError, replacePageContent, seedPage, type BlockEditOp } from '../editor/edits';
import { OUTSIDE_COLUMN_TYPES } from '../editor/schema/columns';
import { allBlocks } from '../editor/schema/walk';
import { readPage } from '../editor/schema';
import { pageTemplateActions } from '../workspaces/page-templates';
import { getPageTemplate } from '../documents/page-templates';
import type { AgentToolContext, ToolResult } from './agent-context';
import { bypass } from './acting-without-asking';
import { defineTool, refuse, type AgentTool } from './agent-tool';
import { anything, choice, flag, list, object, text } from './input-schema';
import { wrapNoteContent } from '../assistant/device/tagged-text';
import { readableRowCells } from './database-reads';
import {
  aiOrigin,
  changed,
  checkPlainNewPage,
  cutTitle,
  editablePage,
  ENCRYPTED,
  expandParent,
  inboxOf,
  isoTime,
  liveNode,
  markdownNames,
  MAX_INSTRUCTION,
  MAX_PAGE_MARKDOWN,
  MAX_SUMMARY,
  MAX_TITLE,
  pathOf,
  quoted,
  titleOf,
  todayOf,
  userIdOf,
  withPageDoc,
} from './workspace-items';

export const MAX_BLOCK_OPS = 100;

export const EDIT_WAITS =
  'Awaiting user confirmation in the UI. Do not repeat this edit; pause and ask the user to click the confirmation button below so you can continue once they confirm.';

const cutMarkdown = (markdown: string) => markdown.slice(0, MAX_PAGE_MARKDOWN);

/** The structured block types a page holds, in the order they are first met. */
function structuredKinds(content: PMNode): string[] {
  const kinds: string[] = [];
  for (const { block } of allBlocks(content)) {
    if (OUTSIDE_COLUMN_TYPES.includes(block.type.name) && !kinds.includes(block.type.name)) kinds.push(block.type.name);
  }
  return kinds;
}

/** The read_page record of a page or row, or nothing when it may not be read. */
export async function readPageContext(context: AgentToolContext, pageId: string): Promise<ToolResult | undefined> {
  const node = liveNode(context, pageId);
  if (!node || node.kind !== 'page' || node.encrypted) return undefined;
  const markdown = (await withPageDoc(context, pageId, (doc) => blocksToMarkdown(readPage(doc), markdownNames(context)))).trimEnd();
  const row = isRow(context.indexDoc, pageId);
  const record: ToolResult = { id: pageId, title: titleOf(node), path: pathOf(context.indexDoc, pageId), isRow: row };
  if (row) {
    record.databaseId = node.parentId;
    const cells = await readableRowCells(context, node.parentId!, pageId);
    if (cells) record.cells = cells;
  }
  record.updatedAt = isoTime(node.updatedAt);
  record.truncated = markdown.length > MAX_PAGE_MARKDOWN;
  record.content = wrapNoteContent(cutMarkdown(markdown));
  return record;
}

function pageActivity(context: AgentToolContext, pageId: string, before: PMNode, after: PMNode): void {
  const steps = blockChangesById(before, after);
  if (steps.length > 0) context.notifyActivity?.(pageId, steps);
}

interface EditBlocksInput {
  pageId: string;
  ops: BlockEditOp[];
  summary?: string;
  confirm?: boolean;
  userInstruction?: string;
}

/** What the ops name outside the page: frames must be frames, databases databases. Gives the frame titles. */
async function checkOutsideTargets(context: AgentToolContext, pageId: string, ops: readonly unknown[]): Promise<Record<string, string>> {
  const frameTitles: Record<string, string> = {};
  for (const op of ops) {
    if (typeof op !== 'object' || op === null) continue;
    const { frameBlock, databaseBlock } = op as { frameBlock?: unknown; databaseBlock?: unknown };
    if (typeof databaseBlock === 'object' && databaseBlock !== null) {
      const databaseId = (databaseBlock as { databaseId?: unknown }).databaseId;
      if (typeof databaseId !== 'string') continue;
      const node = liveNode(context, databaseId);
      if (!node) refuse('Database not found: ' + databaseId);
      if (node.kind !== 'database') refuse(databaseId + ' is a ' + node.kind + ': only databases can be shown as a database block');
    }
    if (typeof frameBlock === 'object' && frameBlock !== null) {
      const { frameId, pageId: holder } = frameBlock as { frameId?: unknown; pageId?: unknown };
      if (typeof frameId !== 'string') continue;
      const canvasPage = typeof holder === 'string' ? holder : pageId;
      const holderNode = liveNode(context, canvasPage);
      if (!holderNode || holderNode.kind !== 'page') refuse('Frame not found: ' + frameId);
      if (holderNode.encrypted) refuse(ENCRYPTED);
      const element = await withPageDoc(context, canvasPage, (doc) => getCanvasElement(doc, frameId));
      if (!element) refuse('Frame not found: ' + frameId);
      if (element.type !== 'frame') refuse(frameId + ' is a ' + element.type + ': only frames can be shown in a page');
      frameTitles[frameId] = element.title;
    }
  }
  return frameTitles;
}

function namedBlocks(ops: readonly BlockEditOp[]): string[] {
  const ids: string[] = [];
  for (const op of ops) {
    for (const key of ['replace', 'delete', 'check', 'setText'] as const) {
      const id = (op as Record<string, unknown>)[key];
      if (typeof id === 'string' && !ids.includes(id)) ids.push(id);
    }
  }
  return ids;
}

export function pageTools(context: AgentToolContext): { read: AgentTool[]; edit: AgentTool[] } {
  const index = context.indexDoc;

  const readPageTool = defineTool<{ pageId: string }>({
    name: 'read_page',
    description: 'Read a page or database row as Markdown, with its path and, for rows, its cells.',
    input: object({ pageId: text() }, ['pageId']),
    async run(input) {
      const node = getNode(index, input.pageId);
      if (node?.encrypted && !isInTrash(index, node.id)) refuse(ENCRYPTED);
      return (await readPageContext(context, input.pageId)) ?? refuse('Page not found: ' + input.pageId);
    },
  });

  const updatePage = defineTool<{ pageId: string; title?: string; markdown?: string; summary?: string }>({
    name: 'update_page',
    description:
      'Replace the title and/or the whole body of a page from Markdown. Prefer edit_blocks for changes to part of a page; a page holding databases, daily tasks or canvas frames cannot be replaced from Markdown.',
    input: object({ pageId: text(), title: text({ max: MAX_TITLE }), markdown: text(), summary: text({ max: MAX_SUMMARY }) }, ['pageId']),
    async run(input) {
      if (input.title === undefined && input.markdown === undefined) refuse('Provide at least title or markdown to update.');
      const node = editablePage(context, input.pageId);
      const beforeTitle = titleOf(node);
      const afterTitle = input.title !== undefined && cutTitle(input.title) ? cutTitle(input.title) : beforeTitle;
      const names = markdownNames(context);
      const edit = await withPageDoc(context, node.id, (doc) => {
        const before = readPage(doc);
        const beforeMarkdown = blocksToMarkdown(before, names);
        if (input.markdown === undefined) return { beforeMarkdown, afterMarkdown: beforeMarkdown };
        const kinds = structuredKinds(before);
        if (kinds.length > 0) refuse('Page contains structured block(s) that Markdown cannot preserve (' + kinds.join(', ') + ').');
        const content = markdownToBlocks(input.markdown);
        replacePageContent(doc, content, ORIGIN_LOCAL);
        const after = readPage(doc);
        pageActivity(context, node.id, before, after);
        return { beforeMarkdown, afterMarkdown: blocksToMarkdown(after, names) };
      });
      if (afterTitle !== beforeTitle) renameNode(index, node.id, afterTitle);
      return changed(context, {
        ok: true,
        kind: 'page_edit',
        pageId: node.id,
        summary: input.summary?.trim() || 'Updated ' + quoted(afterTitle),
        beforeTitle,
        afterTitle,
        beforeMarkdown: cutMarkdown(edit.beforeMarkdown),
        afterMarkdown: cutMarkdown(edit.afterMarkdown),
      });
    },
  });

  const createPage = defineTool<{ title?: string; markdown?: string; templateId?: string; parentId?: string; mode?: 'page' | 'canvas' }>({
    name: 'create_page',
    description:
      'Create a page from Markdown or from a page template (see list_templates), under a folder or page, or in the Inbox when parentId is left out. mode "canvas" opens it as a canvas.',
    input: object({ title: text({ max: MAX_TITLE }), markdown: text(), templateId: text(), parentId: text(), mode: choice(['page', 'canvas']) }),
    async run(input) {
      if (input.markdown !== undefined && input.templateId !== undefined) refuse('Give either markdown or templateId, not both.');
      const title = input.title === undefined ? '' : cutTitle(input.title);
      if (!title && input.templateId === undefined) refuse('Give a title (or a templateId).');
      const parentId = input.parentId ?? inboxOf(context);
      if (parentId !== null) {
        const parent = liveNode(context, parentId);
        if (!parent) refuse('Parent not found: ' + parentId);
        if (parent.kind === 'database') refuse('Cannot create a regular page directly inside a database.');
        if (parent.encrypted) refuse(ENCRYPTED);
      }
      if (input.templateId !== undefined && !getPageTemplate(index, input.templateId)) refuse('Page template not found: ' + input.templateId);
      checkPlainNewPage(context);
      const mode = input.mode === 'canvas' ? ('canvas' as const) : undefined;
      let pageId: string;
      if (input.templateId !== undefined) {
        // Making a page from a template only opens pages; discarding belongs to deleting templates, which the agent never does.
        const docs = { openPage: (id: string) => context.docs.openPage(id), discard: async () => {} };
        const templates = pageTemplateActions({ index, docs, userId: userIdOf(context), workspaceId: context.workspaceId });
        pageId = await templates.newPageFromTemplate({
          templateId: input.templateId,
          parentId,
          title: title || undefined,
          today: todayOf(context),
          origin: aiOrigin(context),
          mode,
        });
      } else {
        pageId = createNode(index, { kind: 'page', title, parentId, mode, origin: aiOrigin(context), userId: userIdOf(context) }).id;
        await withPageDoc(context, pageId, (doc) => {
          if (input.markdown) replacePageContent(doc, markdownToBlocks(input.markdown), ORIGIN_LOCAL);
          else seedPage(doc);
        });
      }
      expandParent(context, parentId);
      const shownTitle = titleOf(getNode(index, pageId));
      const result: ToolResult = { ok: true, kind: 'page_create', pageId, title: shownTitle, path: pathOf(index, pageId), summary: 'Created ' + quoted(shownTitle) };
      if (mode) result.mode = mode;
      return changed(context, result);
    },
  });

  const editBlocks = defineTool<EditBlocksInput>({
    name: 'edit_blocks',
    description:
      'Edit blocks of a page by block id, all or nothing. Each op is exactly one of: {insert: Markdown, after: block id, "start" or "end"}, {frameBlock: {frameId, pageId?, caption?}, after}, {databaseBlock: {databaseId}, after}, {replace: block id, markdown}, {delete: block id}, {check: block id, checked}, {setText: block id, markdown}. Removing databases, daily tasks, canvas frames or rich tables waits for the person to confirm.',
    input: object(
      {
        pageId: text(),
        ops: list(anything(), { min: 1, max: MAX_BLOCK_OPS }),
        summary: text({ max: MAX_SUMMARY }),
        confirm: flag(),
        userInstruction: text({ max: MAX_INSTRUCTION }),
      },
      ['pageId', 'ops'],
    ),
    async run(input) {
      const node = editablePage(context, input.pageId);
      const frameTitles = await checkOutsideTargets(context, node.id, input.ops);
      const title = titleOf(node);
      const names = markdownNames(context);
      const attempt = await withPageDoc(context, node.id, (doc) => {
        const before = readPage(doc);
        const apply = (confirm: boolean) => applyBlockEdits(doc, input.ops, { confirm, frameTitles, pageId: node.id, origin: ORIGIN_LOCAL });
        let doneWithoutAsking: ReturnType<typeof bypass> = null;
        let result;
        try {
          result = apply(false);
        } catch (error) {
          if (!(error instanceof BlockEditError)) throw error;
          if (error.code !== 'CONFIRM_REQUIRED') refuse(error.message);
          doneWithoutAsking = bypass(context, input);
          if (!doneWithoutAsking) return { waits: error.message };
          result = apply(true);
        }
        const after = readPage(doc);
        pageActivity(context, node.id, before, after);
        return { result, doneWithoutAsking, beforeMarkdown: blocksToMarkdown(before, names), afterMarkdown: blocksToMarkdown(after, names) };
      });
      if ('waits' in attempt) {
        return {
          ok: true,
          kind: 'blocks_confirmation',
          requiresConfirmation: true,
          status: 'awaiting_user_confirmation',
          pageId: node.id,
          pageTitle: title,
          ops: input.ops,
          reason: attempt.waits,
          title: 'Change blocks of ' + quoted(title),
          message: EDIT_WAITS,
        };
      }
      const newBlockIds = attempt.result.newBlockIds.flat();
      const record: ToolResult = {
        ok: true,
        kind: 'block_edit',
        pageId: node.id,
        title,
        applied: attempt.result.applied,
        changedBlockIds: [...namedBlocks(input.ops), ...newBlockIds],
        newBlockIds,
        summary: input.summary?.trim() || 'Edited ' + input.ops.length + ' block(s) in ' + quoted(title),
        beforeMarkdown: cutMarkdown(attempt.beforeMarkdown),
        afterMarkdown: cutMarkdown(attempt.afterMarkdown),
      };
      if (attempt.doneWithoutAsking) record.doneWithoutAsking = attempt.doneWithoutAsking;
      return changed(context, record);
    },
  });

  return { read: [readPageTool], edit: [updatePage, createPage, editBlocks] };
}
