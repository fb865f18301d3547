// Carrying out what the person confirmed on a chat card: the change the agent held back, made now with consent by
// the same tools. Each function throws an Error with the tool's sentence when the change can no longer be made
// (the page went, a block was removed meanwhile), so the card can say why.
import { agentSchemaEdit, type AgentSchemaEdit } from '../databases/agent-schema';
import type { AgentToolContext, ToolResult } from './agent-context';
import { buildAgentTools } from './agent-tools';
import { applyLocalCanvasOps } from './canvas-tools';
import { withDatabase } from './database-session';
import { getNode } from '../documents/tree-queries';

export interface ConfirmedChanges {
  applySchema(record: { dbId: string; edit: { op: string; [field: string]: unknown } }): Promise<void>;
  applyBlocks(record: { pageId: string; ops: unknown }): Promise<void>;
  applyCanvas(record: { pageId: string; ops: unknown; switchToCanvas?: boolean; embedInPage?: unknown }): Promise<void>;
  trashRow(record: { nodeId: string; dbId?: string }): Promise<void>;
}

const READ_ONLY = 'This workspace is read-only';

function done(result: ToolResult): void {
  if (typeof result.error === 'string') throw new Error(result.error);
}

export function confirmedChanges(context: AgentToolContext): ConfirmedChanges {
  // The person's click is the consent: the tools act as they would with the setting on.
  const run = async (name: string, input: Record<string, unknown>) => {
    const tool = buildAgentTools({ ...context, allowWithoutAsking: true }).get(name);
    if (!tool) throw new Error(READ_ONLY);
    done(await tool.execute(input));
  };
  return {
    async applySchema(record) {
      if (!context.canEdit) throw new Error(READ_ONLY);
      await withDatabase(context, record.dbId, true, async (db) => {
        db.act(db.write(() => agentSchemaEdit(db.actions, db.snapshot(), record.edit as AgentSchemaEdit, true).applied));
        await context.docs.flush();
      });
    },
    async applyBlocks(record) {
      await run('edit_blocks', { pageId: record.pageId, ops: record.ops });
    },
    async applyCanvas(record) {
      if (!context.canEdit) throw new Error(READ_ONLY);
      const embedInPage = typeof record.embedInPage === 'object' && record.embedInPage !== null ? record.embedInPage : undefined;
      const outcome = await applyLocalCanvasOps(
        context,
        record.pageId,
        { ops: Array.isArray(record.ops) ? record.ops : [], switchToCanvas: record.switchToCanvas, embedInPage },
        { confirm: true },
      );
      if (!outcome.ok) throw new Error(outcome.error);
    },
    async trashRow(record) {
      const databaseId = record.dbId ?? getNode(context.indexDoc, record.nodeId)?.parentId ?? '';
      await run('trash_database_row', { databaseId, rowId: record.nodeId });
    },
  };
}
