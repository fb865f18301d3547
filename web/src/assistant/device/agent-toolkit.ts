// What the device agent needs of the workspace's tools. The tools themselves live with the workspace model; the
// runner is handed them when it is loaded, so this folder never reads the workspace.
import type { ChatMessage } from '../ai-shapes';
import type { DeviceAgentContext } from '../device-runner-port';

export interface RunnerTool {
  description: string;
  /** A JSON Schema object. */
  inputSchema: object;
  execute(input: unknown): Promise<unknown>;
}

/** What the tools of one chat turn are built from. */
export interface AgentTurnContext extends DeviceAgentContext {
  model: string;
  messages: readonly ChatMessage[];
  allowWithoutAsking: boolean;
  timeZone: string;
}

/** A page read as the `read_page` tool reads it: content cut and wrapped as note content. */
export interface AttachedPageRecord {
  id: string;
  title: string;
  /** Titles from the workspace root down to the page itself. */
  path: readonly string[];
  truncated: boolean;
  content: string;
}

export interface AgentToolkit {
  buildAgentTools(context: AgentTurnContext): Record<string, RunnerTool>;
  /** Nothing for a page that is missing, not a page, or end-to-end encrypted. */
  readPageContext(context: AgentTurnContext, pageId: string): Promise<AttachedPageRecord | null | undefined>;
}

/** Until the workspace's tools are handed in, the agent answers from the conversation alone. */
export const NO_TOOLS: AgentToolkit = {
  buildAgentTools: () => ({}),
  readPageContext: async () => null,
};
