// How the tools find, name and place the workspace's items, and how every change ends: flushed, and marked as made
// in this browser.
import type * as Y from 'yjs';
import type { NodeOrigin, NodeRecord } from '../model/node-record';
import { ancestors, getNode, isInTrash, readSettings } from '../documents/tree-queries';
import { getEncryptNewPages, setExpanded } from '../documents/user-doc';
import type { ExportOptions } from '../editor/convert';
import { dayInZone } from '../databases/dates';
import type { AgentToolContext, ToolResult } from './agent-context';
import { refuse } from './agent-tool';

export const ENCRYPTED = 'This page is end-to-end encrypted. Open it in the Norvane app.';
export const ENCRYPTED_NEW_PAGES = 'New pages are end-to-end encrypted for this person, which the agent cannot do. Create it in the Norvane app.';

export const MAX_TITLE = 200;
export const MAX_SUMMARY = 120;
export const MAX_REASON = 200;
export const MAX_INSTRUCTION = 300;
export const MAX_PAGE_MARKDOWN = 16000;

export const userIdOf = (context: AgentToolContext) => context.userId ?? 'local';

/** Today in the person's time zone (UTC when unknown): the day templates fill in. */
export const todayOf = (context: AgentToolContext) => dayInZone(Date.now(), context.timeZone ?? 'UTC');

export function titleOf(node: Pick<NodeRecord, 'kind' | 'title'> | undefined): string {
  if (node?.title) return node.title;
  if (node?.kind === 'folder') return 'Untitled folder';
  if (node?.kind === 'database') return 'Untitled database';
  return 'Untitled';
}

export const quoted = (text: string) => '"' + text + '"';

/** Titles from the workspace root down to the item itself. */
export function pathOf(index: Y.Doc, id: string): string[] {
  return ancestors(index, id).map(titleOf);
}

export const isoTime = (ms: number) => new Date(ms).toISOString();

export const cutTitle = (title: string) => title.trim().slice(0, MAX_TITLE);

/** The item when it exists and is not in the trash: what reading tools may see. */
export function liveNode(context: AgentToolContext, id: string): NodeRecord | undefined {
  const node = getNode(context.indexDoc, id);
  return node && !isInTrash(context.indexDoc, id) ? node : undefined;
}

/** A page (or row) that may be changed: present, a page, not in the trash, not encrypted. */
export function editablePage(context: AgentToolContext, id: string): NodeRecord {
  const node = getNode(context.indexDoc, id);
  if (!node) refuse('Page not found: ' + id);
  if (node.kind !== 'page') refuse('Only pages can be edited.');
  if (node.encrypted) refuse(ENCRYPTED);
  if (isInTrash(context.indexDoc, id)) refuse('Cannot edit a page in the trash');
  return node;
}

/**
 * The agent writes plain documents only: where a new page would have to be encrypted (the person asked for
 * encrypted new pages), it refuses rather than leave a plain copy for the server.
 */
export function checkPlainNewPage(context: AgentToolContext): void {
  if (context.userDoc && getEncryptNewPages(context.userDoc)) refuse(ENCRYPTED_NEW_PAGES);
}

export function aiOrigin(context: AgentToolContext): NodeOrigin {
  return context.model ? { by: 'ai', model: context.model, reviewed: false } : { by: 'ai', reviewed: false };
}

/** The inbox folder when it is a usable folder, else the root (null). */
export function inboxOf(context: AgentToolContext): string | null {
  const id = readSettings(context.indexDoc).inboxFolderId;
  if (!id) return null;
  const node = getNode(context.indexDoc, id);
  return node?.kind === 'folder' && !isInTrash(context.indexDoc, id) ? id : null;
}

/** A parent that received an item is shown open in the person's tree. */
export function expandParent(context: AgentToolContext, parentId: string | null): void {
  if (parentId !== null && context.userDoc) setExpanded(context.userDoc, parentId, true);
}

/** Ends a change: everything written is flushed before the model hears of it. */
export async function changed<T extends ToolResult>(context: AgentToolContext, result: T): Promise<T & { madeInBrowser: true }> {
  await context.docs.flush();
  return { ...result, madeInBrowser: true };
}

export async function withPageDoc<T>(context: AgentToolContext, pageId: string, use: (doc: Y.Doc) => T | Promise<T>): Promise<T> {
  const handle = await context.docs.openPage(pageId);
  try {
    return await use(handle.doc);
  } finally {
    handle.release();
  }
}

/** Mentions and database blocks written with the titles the workspace gives them. */
export function markdownNames(context: AgentToolContext): ExportOptions {
  const title = (id: string) => {
    const node = getNode(context.indexDoc, id);
    return node ? titleOf(node) : undefined;
  };
  return { pageTitle: title, databaseTitle: title };
}
