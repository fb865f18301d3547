// The agent's workspace tools: what the chat hands the model in device mode.
export { buildAgentTools } from './agent-tools';
export { readPageContext } from './page-tools';
export { wrapNoteContent } from '../assistant/device/tagged-text';
export type { AgentTool } from './agent-tool';
export type { ActivityStep, AgentMessage, AgentToolContext, ToolResult, ToolResultKind } from './agent-context';
