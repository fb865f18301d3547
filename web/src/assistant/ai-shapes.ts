// The shapes every AI request and answer takes, whichever side runs the model: the server's AI endpoints and the
// device runner take the same bodies and give the same events.

export type AiProtocol = 'openai-compatible' | 'anthropic';

/** Where requests go when both a device provider and the server's AI could serve them. */
export type AiSource = 'auto' | 'device' | 'server';

export interface DeviceAiConfig {
  enabled: boolean;
  protocol: AiProtocol;
  baseUrl: string;
  apiKey: string;
  model: string;
  source: AiSource;
  /** Destructive agent tools act without a confirmation card. */
  allowWithoutAsking: boolean;
}

/** What the server says about its AI (`features.ai` of its description); absent counts as off. */
export interface ServerAi {
  enabled: boolean;
  model?: string;
}

export type AiMode = { mode: 'off' } | { mode: 'device'; config: DeviceAiConfig } | { mode: 'server'; model?: string };

export type AssistAction = 'custom' | 'improve' | 'fix' | 'shorter' | 'longer' | 'summarize' | 'continue' | 'translate';

export interface AssistRequest {
  action: AssistAction;
  instruction?: string;
  pageTitle?: string;
  contextBefore?: string;
  selection?: string;
  contextAfter?: string;
}

export interface ChatMessage {
  role: 'user' | 'assistant';
  content: string;
  source?: 'typed' | 'follow_up';
}

export interface ContextSelection {
  pageId: string;
  pageTitle: string;
  blockCount: number;
  markdown: string;
}

export interface ChatRequest {
  messages: ChatMessage[];
  /** The rolling summary of the earlier conversation. */
  summary?: string;
  /** At most 5 page ids. */
  contextPageIds?: string[];
  contextSelection?: ContextSelection;
  allowWithoutAsking: boolean;
  /** The browser's time-zone name; sent in server mode only. */
  timeZone?: string;
}

export interface SummarizeRequest {
  previousSummary?: string;
  messages: ChatMessage[];
}

export interface SummarizeReply {
  summary: string;
}

export type ChatStreamEvent =
  | { type: 'text-delta'; text: string }
  | { type: 'tool-call'; toolCallId: string; toolName: string; input: unknown }
  | { type: 'tool-result'; toolCallId: string; toolName: string; output: unknown }
  | { type: 'finish'; model: string; finishReason: string }
  | { type: 'error'; message: string };
