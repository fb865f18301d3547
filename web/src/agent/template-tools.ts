// Templates the agent can start from: the workspace's page templates, or a database's row templates.
import { readSnapshot } from '../databases/snapshot';
import { listPageTemplates } from '../documents/page-templates';
import type { AgentToolContext } from './agent-context';
import { defineTool, refuse, type AgentTool } from './agent-tool';
import { object, text } from './input-schema';
import { ENCRYPTED, liveNode } from './workspace-items';

export function templateTools(context: AgentToolContext): AgentTool[] {
  const listTemplates = defineTool<{ databaseId?: string }>({
    name: 'list_templates',
    description: 'List the page templates, or with databaseId that database\'s row templates.',
    input: object({ databaseId: text() }),
    async run(input) {
      if (input.databaseId === undefined) {
        return { templates: listPageTemplates(context.indexDoc).map((t) => ({ id: t.id, name: t.name, ...(t.icon ? { icon: t.icon } : {}) })) };
      }
      const node = liveNode(context, input.databaseId);
      if (!node || node.kind !== 'database') refuse('Database not found: ' + input.databaseId);
      if (node.encrypted) refuse(ENCRYPTED);
      const handle = await context.docs.openDatabase(node.id);
      try {
        const snapshot = readSnapshot(handle.doc);
        return {
          databaseId: node.id,
          templates: snapshot.templates.map((t) => ({ id: t.id, name: t.name, ...(t.icon ? { icon: t.icon } : {}), isDefault: t.id === snapshot.defaultTemplateId })),
        };
      } finally {
        handle.release();
      }
    },
  });
  return [listTemplates];
}
