// Saving an answer as a page: in the Inbox (else the workspace's root), marked as made by the AI and not yet
// reviewed, titled from the answer's first line and holding the answer converted from its Markdown.
import type { ChatMessage } from '../../chat/thread-shape';
import { createNode } from '../../documents/tree-changes';
import { getNode, isInTrash } from '../../documents/tree-queries';
import { markdownToBlocks } from '../../editor/convert';
import { replacePageContent } from '../../editor/edits/page-content';
import { readSettingsMap } from '../../model/node-record';
import type { WorkspaceValue } from '../../workspaces/workspace-provider';

export const NOTE_TITLE_LENGTH = 80;
const FALLBACK_TITLE = 'AI note';

/** The first line with text, without heading marks, link targets and emphasis; at most 80 characters. */
export function answerTitle(markdown: string): string {
  for (const raw of markdown.split(/\r?\n/)) {
    const line = raw
      .replace(/^\s*#{1,6}\s+/, '')
      .replace(/\[\[([^\]|]*)\|([^\]]*)\]\]/g, '$2')
      .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
      .replace(/[*_~`]+/g, '')
      .trim();
    if (line === '') continue;
    return line.length > NOTE_TITLE_LENGTH ? line.slice(0, NOTE_TITLE_LENGTH - 3).trimEnd() + '…' : line;
  }
  return FALLBACK_TITLE;
}

export interface SavedAnswer {
  pageId: string;
  inInbox: boolean;
}

export async function saveAnswerToInbox(workspace: Pick<WorkspaceValue, 'indexDoc' | 'docs' | 'userId'>, message: ChatMessage): Promise<SavedAnswer> {
  const { indexDoc, docs, userId } = workspace;
  const inboxId = readSettingsMap(indexDoc).inboxFolderId;
  const inInbox = inboxId !== undefined && getNode(indexDoc, inboxId) !== undefined && !isInTrash(indexDoc, inboxId);
  const origin = message.model ? { by: 'ai' as const, model: message.model, reviewed: false } : { by: 'ai' as const, reviewed: false };
  const node = createNode(indexDoc, { kind: 'page', title: answerTitle(message.content), parentId: inInbox ? inboxId : null, origin, userId });
  const handle = await docs.openPage(node.id);
  try {
    replacePageContent(handle.doc, markdownToBlocks(message.content));
  } finally {
    handle.release();
  }
  await docs.flush();
  return { pageId: node.id, inInbox };
}
