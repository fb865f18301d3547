// What the client needs of the device runner, which talks to the person's own provider from the page. The runner
// is loaded only when device mode is first used, so the provider client stays out of every other page load.
import type { AssistRequest, ChatRequest, ChatStreamEvent, DeviceAiConfig, SummarizeRequest } from './ai-shapes';

/** What the device agent's tools work on; the caller hands it through unread. */
export interface DeviceAgentContext {
  workspaceId: string;
  store?: unknown;
  docs?: unknown;
  indexDoc?: unknown;
  userDoc?: unknown;
  userId?: string;
  canEdit?: boolean;
  members?: unknown;
  timeZone?: string;
  notifyActivity?: unknown;
  /** Rows are numbered here, not by a server. */
  localNumbering: boolean;
}

export type ProviderTestResult = { ok: true; latencyMs: number; reply: string } | { ok: false; message: string };

export interface DeviceRunner {
  streamDirectAssist(config: DeviceAiConfig, request: AssistRequest, signal: AbortSignal): AsyncIterable<string>;
  streamDirectChat(config: DeviceAiConfig, context: DeviceAgentContext, request: ChatRequest, signal: AbortSignal): AsyncIterable<ChatStreamEvent>;
  summarizeDirectChat(config: DeviceAiConfig, request: SummarizeRequest, signal: AbortSignal): Promise<string>;
  testDeviceProvider(config: DeviceAiConfig, signal?: AbortSignal): Promise<ProviderTestResult>;
}
