// A workspace for tool tests: a memory store (its search and link queries read the stored documents), a real
// document manager, the tree written in the outline notation, and the context the chat would hand the tools.
import * as Y from 'yjs';
import { createDocManager } from '../../documents/doc-manager';
import { buildTree } from '../../documents/testing/tree-fixture';
import { blocksToMarkdown, markdownToBlocks } from '../../editor/convert';
import { replacePageContent } from '../../editor/edits';
import type { Node as PMNode } from '@tiptap/pm/model';
import { pageFragment, readPage, writeFragment } from '../../editor/schema';
import { allBlocks } from '../../editor/schema/walk';
import { MemoryStore } from '../../store/memory/memory-store';
import { makeDatabase, type RowSpec } from '../../databases/testing/fixture';
import type { ActivityStep, AgentMessage, AgentToolContext, ToolResult } from '../agent-context';
import { buildAgentTools } from '../agent-tools';

export async function openAgentWorkspace(tree = '') {
  const store = new MemoryStore();
  const docs = createDocManager({ store, workspaceId: 'w1', createChannel: () => null, lifecycle: false });
  const index = (await docs.openIndex()).doc;
  if (tree.trim()) buildTree(tree, index);
  const userDoc = new Y.Doc();
  const messages: AgentMessage[] = [];
  const activity: [string, ActivityStep[]][] = [];
  const context: AgentToolContext = {
    workspaceId: 'w1',
    store,
    docs,
    indexDoc: index,
    userDoc,
    userId: 'u1',
    canEdit: true,
    messages,
    notifyActivity: (pageId, steps) => activity.push([pageId, steps]),
    model: 'test-model',
  };

  async function withPage<T>(pageId: string, use: (doc: Y.Doc) => T): Promise<T> {
    const handle = await docs.openPage(pageId);
    try {
      return use(handle.doc);
    } finally {
      handle.release();
    }
  }

  return {
    store,
    docs,
    index,
    userDoc,
    messages,
    activity,
    context,
    tools: (over: Partial<AgentToolContext> = {}) => buildAgentTools({ ...context, ...over }),
    /** Runs one tool as the model would call it. */
    call: (name: string, input: unknown, over: Partial<AgentToolContext> = {}): Promise<ToolResult> => {
      const tool = buildAgentTools({ ...context, ...over }).get(name);
      if (!tool) throw new Error('No tool ' + name);
      return tool.execute(input);
    },
    async writePage(pageId: string, markdown: string) {
      await withPage(pageId, (doc) => replacePageContent(doc, markdownToBlocks(markdown), 'local'));
      await docs.flush();
    },
    /** The databases fixture (every property type, one table view) with these rows, stored in this workspace. */
    async addDatabase(rows: RowSpec[] = [], options: { only?: readonly string[] } = {}) {
      const fixture = makeDatabase(options);
      for (const row of rows) fixture.addRow(row);
      Y.applyUpdate(index, Y.encodeStateAsUpdate(fixture.indexDoc), 'local');
      const handle = await docs.openDatabase(fixture.dbId);
      Y.applyUpdate(handle.doc, Y.encodeStateAsUpdate(fixture.dbDoc), 'local');
      handle.release();
      await docs.flush();
      return fixture.dbId;
    },
    async withDatabase<T>(dbId: string, use: (doc: Y.Doc) => T): Promise<T> {
      const handle = await docs.openDatabase(dbId);
      try {
        return use(handle.doc);
      } finally {
        handle.release();
      }
    },
    /** Writes blocks of the schema's notation, whose ids the test chose. */
    async writeBlocks(pageId: string, content: PMNode) {
      await withPage(pageId, (doc) => writeFragment(pageFragment(doc), content, 'local'));
      await docs.flush();
    },
    blockIds: (pageId: string) => withPage(pageId, (doc) => allBlocks(readPage(doc)).map((entry) => String(entry.container.attrs.id))),
    markdownOf: (pageId: string) => withPage(pageId, (doc) => blocksToMarkdown(readPage(doc)).trim()),
    withPage,
    /** The person's latest typed message. */
    say(content: string, source?: string) {
      messages.push(source ? { role: 'user', content, source } : { role: 'user', content });
    },
    close: () => docs.destroy(),
  };
}

export type AgentWorkspace = Awaited<ReturnType<typeof openAgentWorkspace>>;
