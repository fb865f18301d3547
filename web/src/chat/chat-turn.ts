// One turn of a chat: the question and an empty answer stored, the conversation fitted into the request, the
// answer's events applied as they stream, and the thread stored at the finish, the error and the end. Streaming
// pieces change the thread in memory only; the three stores are what survive a closed tab.
import type { ChatRequest, ChatStreamEvent, ContextSelection, SummarizeRequest } from '../assistant/ai-shapes';
import { describeAiFailure } from '../assistant/ai-errors';
import { newId } from '../model/new-id';
import { prepareChatContext } from './chat-context';
import { threadTitleFrom } from './thread-store';
import type { ChatMessage, ChatThread, MessageSource, ToolCallRecord } from './thread-shape';
import { recordToolResult } from './tool-records';

export const STEP_LIMIT_TEXT = 'Stopped after reaching the tool step limit. Send a follow-up message to continue.';
export const TURN_FAILED_TEXT = 'Something went wrong.';

/** What a turn needs of the panel: its thread list and the AI. Device mode and the agent's tools plug in here. */
export interface ChatTurnHost {
  thread(id: string): ChatThread | undefined;
  updateThread(id: string, change: (thread: ChatThread) => ChatThread, options?: { persist?: boolean }): void;
  stream(request: ChatRequest, signal: AbortSignal): AsyncIterable<ChatStreamEvent>;
  summarize(request: SummarizeRequest, signal: AbortSignal): Promise<string>;
  /** The model the answer is expected from: the device model, else the server's when it names one. */
  model?: string;
  allowWithoutAsking: boolean;
  timeZone?: string;
  onSummarizing?: (summarizing: boolean) => void;
}

export interface ChatTurn {
  threadId: string;
  text: string;
  source: MessageSource;
  selection?: ContextSelection;
  signal: AbortSignal;
}

const encoder = new TextEncoder();

/** The separator before text that follows a tool call: a paragraph break, whatever the content already ends with. */
export function joinAfterTool(content: string, text: string): string {
  if (content === '' || text.startsWith('\n')) return content + text;
  if (content.endsWith('\n\n')) return content + text;
  return content + (content.endsWith('\n') ? '\n' : '\n\n') + text;
}

function mapMessage(thread: ChatThread, id: string, change: (message: ChatMessage) => ChatMessage): ChatThread {
  return { ...thread, messages: thread.messages.map((message) => (message.id === id ? change(message) : message)) };
}

function upsertCall(message: ChatMessage, id: string, change: (call: ToolCallRecord | undefined) => ToolCallRecord): ChatMessage {
  const calls = message.toolCalls ?? [];
  const at = calls.findIndex((call) => call.id === id);
  const next = at < 0 ? [...calls, change(undefined)] : calls.map((call, index) => (index === at ? change(call) : call));
  return { ...message, toolCalls: next };
}

function finishCalls(message: ChatMessage): ChatMessage {
  if (!message.toolCalls?.some((call) => call.status === 'running')) return message;
  return { ...message, toolCalls: message.toolCalls.map((call) => (call.status === 'running' ? { ...call, status: 'done' } : call)) };
}

/** Gives the id of the answer message, whose turn has ended when the promise settles. */
export async function runChatTurn(host: ChatTurnHost, turn: ChatTurn, onStarted?: (answerId: string) => void): Promise<void> {
  const { threadId, signal } = turn;
  const text = turn.text.trim();
  const question: ChatMessage = { id: newId(), role: 'user', content: text, source: turn.source };
  const answer: ChatMessage = { id: newId(), role: 'assistant', content: '' };
  if (host.model) answer.model = host.model;
  host.updateThread(threadId, (thread) => ({
    ...thread,
    title: thread.messages.length === 0 ? threadTitleFrom(text) : thread.title,
    messages: [...thread.messages, question, answer],
  }));
  onStarted?.(answer.id);
  const edit = (change: (message: ChatMessage) => ChatMessage, persist = false) =>
    host.updateThread(threadId, (thread) => mapMessage(thread, answer.id, change), { persist });

  try {
    const stored = host.thread(threadId);
    if (!stored) return;
    const prepared = await prepareChatContext({
      messages: stored.messages.filter((message) => message.id !== answer.id),
      summary: stored.summary,
      reservedBytes: turn.selection ? encoder.encode(JSON.stringify(turn.selection)).length : 0,
      summarize: (request, inner) => host.summarize(request, inner),
      onSummarizing: () => host.onSummarizing?.(true),
      signal,
    });
    host.onSummarizing?.(false);
    if (prepared.summaryChanged && prepared.summary) {
      const summary = prepared.summary;
      host.updateThread(threadId, (thread) => ({ ...thread, summary }));
    }
    if (prepared.leftOut) edit((message) => ({ ...message, olderLeftOut: true }));

    const request: ChatRequest = { messages: prepared.messages, allowWithoutAsking: host.allowWithoutAsking };
    if (prepared.summary) request.summary = prepared.summary.text;
    const pages = host.thread(threadId)?.contextPageIds ?? [];
    if (pages.length > 0) request.contextPageIds = pages.slice(0, 5);
    if (turn.selection) request.contextSelection = turn.selection;
    if (host.timeZone) request.timeZone = host.timeZone;

    // A tool call or result since the last text starts the next text on a new paragraph.
    let toolSinceText = false;
    for await (const event of host.stream(request, signal)) {
      if (signal.aborted) break;
      if (event.type === 'text-delta') {
        const after = toolSinceText;
        toolSinceText = false;
        edit((message) => ({ ...message, content: after ? joinAfterTool(message.content, event.text) : message.content + event.text }));
      } else if (event.type === 'tool-call') {
        toolSinceText = true;
        edit((message) =>
          message.toolCalls?.some((call) => call.id === event.toolCallId)
            ? message
            : upsertCall(message, event.toolCallId, () => ({ id: event.toolCallId, name: event.toolName, input: event.input, status: 'running' })),
        );
      } else if (event.type === 'tool-result') {
        toolSinceText = true;
        const recorded = recordToolResult(event.toolName, event.output);
        edit((message) =>
          upsertCall(message, event.toolCallId, (call) => {
            const { failed, summary, ...cards } = recorded;
            const base: ToolCallRecord = call ?? { id: event.toolCallId, name: event.toolName, status: 'running' };
            return { ...base, ...cards, summary, status: failed ? 'error' : 'done' };
          }),
        );
      } else if (event.type === 'finish') {
        edit((message) => {
          const next = event.model ? { ...message, model: event.model } : { ...message };
          if (event.finishReason === 'tool-calls' && !next.error) next.error = STEP_LIMIT_TEXT;
          return next;
        }, true);
        break;
      } else {
        edit((message) => ({ ...message, error: event.message }), true);
        break;
      }
    }
  } catch (failure) {
    if (!signal.aborted) {
      const code = (failure as { code?: unknown } | null)?.code;
      edit((message) => {
        const next: ChatMessage = { ...message, error: describeAiFailure(failure, TURN_FAILED_TEXT) };
        if (typeof code === 'string') next.errorCode = code;
        return next;
      });
    }
  } finally {
    host.onSummarizing?.(false);
    host.updateThread(threadId, (thread) => mapMessage(thread, answer.id, finishCalls), { persist: true });
  }
}
