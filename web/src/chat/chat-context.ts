// Fitting a conversation into what one chat request may carry. Older messages are folded into a rolling summary
// once there are many of them; what is still too much is left out from the front, and the answer says so. Sizes
// are UTF-8 bytes of JSON, as the request carries them: a message counts its JSON plus 1 (the separator), a
// summary its text written as a JSON string.
import type { ChatMessage as SentMessage, SummarizeRequest } from '../assistant/ai-shapes';
import type { ChatMessage, ChatSummary } from './thread-shape';

export const SUMMARY_AFTER_MESSAGES = 40;
export const SUMMARY_AFTER_CHARACTERS = 48000;
export const KEPT_RECENT = 6;
export const BATCH_BYTES = 92160;
export const REQUEST_BYTES = 122880;
export const MESSAGES_SENT = 100;
export const MESSAGE_CUT_AT = 32000;
export const SUMMARY_CUT_AT = 16000;
const CUT_MARK = '… (cut)';

export interface PrepareChatContextInput {
  messages: readonly ChatMessage[];
  summary?: ChatSummary;
  /** Bytes the request spends on other things (the attached selection). */
  reservedBytes: number;
  summarize: (request: SummarizeRequest, signal: AbortSignal) => Promise<string>;
  onSummarizing?: () => void;
  signal: AbortSignal;
  now?: () => number;
}

export interface PreparedChatContext {
  messages: SentMessage[];
  summary?: ChatSummary;
  summaryChanged: boolean;
  leftOut: boolean;
}

const encoder = new TextEncoder();
const bytes = (text: string) => encoder.encode(text).length;
export const messageSize = (message: SentMessage) => bytes(JSON.stringify(message)) + 1;
export const summarySize = (text: string | undefined) => (text ? bytes(JSON.stringify(text)) : 0);

export function cutContent(content: string): string {
  return content.length > MESSAGE_CUT_AT ? content.slice(0, MESSAGE_CUT_AT - CUT_MARK.length) + CUT_MARK : content;
}

export function toSent(message: ChatMessage): SentMessage {
  const sent: SentMessage = { role: message.role, content: cutContent(message.content) };
  if (message.source) sent.source = message.source;
  return sent;
}

const isAbort = (failure: unknown, signal: AbortSignal) => signal.aborted || (failure instanceof DOMException && failure.name === 'AbortError');

/** Where the older messages end: 6 from the end, back to the nearest user message; 0 when that is the first. */
function splitAt(recent: readonly ChatMessage[]): number {
  let index = recent.length - KEPT_RECENT;
  while (index > 0 && recent[index]!.role !== 'user') index -= 1;
  return Math.max(index, 0);
}

async function summarizeOlder(older: readonly ChatMessage[], previous: string | undefined, input: PrepareChatContextInput): Promise<string | undefined> {
  let summary = previous;
  let next = 0;
  while (next < older.length) {
    const room = Math.min(BATCH_BYTES, REQUEST_BYTES - summarySize(summary));
    const batch: SentMessage[] = [];
    let used = 0;
    while (next < older.length && batch.length < MESSAGES_SENT) {
      const sent = toSent(older[next]!);
      const size = messageSize(sent);
      if (batch.length > 0 && used + size > room) break;
      batch.push(sent);
      used += size;
      next += 1;
    }
    const request: SummarizeRequest = { messages: batch };
    if (summary) request.previousSummary = summary;
    summary = (await input.summarize(request, input.signal)).trim().slice(0, SUMMARY_CUT_AT);
  }
  return summary;
}

export async function prepareChatContext(input: PrepareChatContextInput): Promise<PreparedChatContext> {
  const now = input.now ?? Date.now;
  let summary = input.summary && input.summary.text.trim() !== '' ? input.summary : undefined;
  const through = summary ? input.messages.findIndex((message) => message.id === summary!.throughMessageId) : -1;
  if (through < 0) summary = undefined;
  let recent = input.messages.slice(through + 1).filter((message) => message.content.trim() !== '');
  let summaryChanged = false;

  const characters = recent.reduce((sum, message) => sum + message.content.length, 0);
  if (recent.length > SUMMARY_AFTER_MESSAGES || characters > SUMMARY_AFTER_CHARACTERS) {
    const split = splitAt(recent);
    if (split > 0) {
      const older = recent.slice(0, split);
      input.onSummarizing?.();
      try {
        const text = await summarizeOlder(older, summary?.text, input);
        if (text) {
          summary = { text, throughMessageId: older.at(-1)!.id, updatedAt: now() };
          summaryChanged = true;
          recent = recent.slice(split);
        }
      } catch (failure) {
        if (isAbort(failure, input.signal)) throw failure;
        // The conversation goes on without a new summary; the budget below still holds.
      }
    }
  }

  const budget = REQUEST_BYTES - input.reservedBytes - summarySize(summary?.text);
  const taken: SentMessage[] = [];
  let used = 0;
  for (let index = recent.length - 1; index >= 0 && taken.length < MESSAGES_SENT; index -= 1) {
    const sent = toSent(recent[index]!);
    const size = messageSize(sent);
    if (taken.length > 0 && used + size > budget) break;
    taken.unshift(sent);
    used += size;
  }
  const leftOut = taken.length < recent.length;
  // A conversation sent from its middle starts with a question, never with an answer to one not sent.
  if (leftOut) while (taken.length > 1 && taken[0]!.role !== 'user') taken.shift();

  const prepared: PreparedChatContext = { messages: taken, summaryChanged, leftOut };
  if (summary) prepared.summary = summary;
  return prepared;
}
