// The agent's tool set for one chat: the reading tools always, the changing tools only with edit rights, so a
// read-only workspace hands the model nothing that could change it.
import type { AgentToolContext } from './agent-context';
import type { AgentTool } from './agent-tool';
import { canvasReadTool, canvasTools } from './canvas-tools';
import { dailyTasksTool } from './daily-tasks-tool';
import { databaseReadTools } from './database-reads';
import { databaseRowTools } from './database-row-tools';
import { databaseSchemaTools } from './database-schema-tools';
import { databaseViewTools } from './database-view-tools';
import { pageTools } from './page-tools';
import { reviewTools } from './review-tools';
import { searchTools } from './search-tools';
import { templateTools } from './template-tools';
import { treeTools } from './tree-tools';

export function buildAgentTools(context: AgentToolContext): Map<string, AgentTool> {
  const tree = treeTools(context);
  const pages = pageTools(context);
  const review = reviewTools(context);
  const rows = databaseRowTools(context);
  const read = [...searchTools(context), ...pages.read, ...tree.read, ...databaseReadTools(context), ...rows.read, ...review.read, dailyTasksTool(context), ...templateTools(context), canvasReadTool(context)];
  const edit = [...pages.edit, ...tree.edit, ...review.edit, ...rows.edit, ...databaseSchemaTools(context), ...databaseViewTools(context), ...canvasTools(context)];
  const tools = new Map<string, AgentTool>();
  for (const tool of context.canEdit === true ? [...read, ...edit] : read) tools.set(tool.name, tool);
  return tools;
}
