// The device runner's door to the workspace tools. The runner knows the chat's context only as loose values (it may
// not read the workspace); here they become the tools' context. A turn without an open workspace gets no tools.
import type * as Y from 'yjs';
import type { AgentToolkit, AgentTurnContext, AttachedPageRecord, RunnerTool } from '../assistant/device/agent-toolkit';
import type { Member } from '../databases/agent-cells';
import type { AgentToolContext } from './agent-context';
import { buildAgentTools } from './agent-tools';
import { readPageContext } from './page-tools';

function toolContext(turn: AgentTurnContext): AgentToolContext | null {
  if (!turn.store || !turn.docs || !turn.indexDoc) return null;
  return {
    workspaceId: turn.workspaceId,
    store: turn.store as AgentToolContext['store'],
    docs: turn.docs as AgentToolContext['docs'],
    indexDoc: turn.indexDoc as Y.Doc,
    userDoc: turn.userDoc as Y.Doc | undefined,
    userId: turn.userId,
    canEdit: turn.canEdit === true,
    members: turn.members as Member[] | undefined,
    timeZone: turn.timeZone,
    notifyActivity: turn.notifyActivity as AgentToolContext['notifyActivity'],
    allowWithoutAsking: turn.allowWithoutAsking,
    messages: turn.messages,
    localNumbering: turn.localNumbering,
    model: turn.model,
  };
}

export const agentToolkit: AgentToolkit = {
  buildAgentTools(turn) {
    const context = toolContext(turn);
    const tools: Record<string, RunnerTool> = {};
    if (!context) return tools;
    for (const [name, tool] of buildAgentTools(context)) tools[name] = tool;
    return tools;
  },
  async readPageContext(turn, pageId) {
    const context = toolContext(turn);
    return context ? ((await readPageContext(context, pageId)) as AttachedPageRecord | undefined) : undefined;
  },
};
