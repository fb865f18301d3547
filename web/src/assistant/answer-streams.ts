// Reading the server's streamed answers. Writing help: plain UTF-8 text in pieces. Chat: server-sent events, each
// event's data one `ChatStreamEvent` as JSON:
//
//   data: {"type":"text-delta","text":"Hel"}\n
//   \n
//   data: {"type":"finish",\n        (several data lines are joined with "\n")
//   data: "model":"m","finishReason":"stop"}\n
//   \n
//
// An event ends at a blank line; "\r\n" counts as "\n". Only "data:" lines count (one blank after the colon is
// dropped); an event without one, with empty data, with data that is not JSON, or with JSON that is not an object
// with a text `type` is skipped. Text after the last blank line is still read as a last event.
import type { ChatStreamEvent } from './ai-shapes';

/** The data of one event as a `ChatStreamEvent`, or null when it carries none. */
export function parseChatEvent(block: string): ChatStreamEvent | null {
  const data: string[] = [];
  for (const line of block.split('\n')) {
    const bare = line.endsWith('\r') ? line.slice(0, -1) : line;
    if (bare.startsWith('data:')) data.push(bare.slice(bare.startsWith('data: ') ? 6 : 5));
  }
  if (data.length === 0) return null;
  const joined = data.join('\n').trim();
  if (!joined) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(joined);
  } catch {
    return null;
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return null;
  const event = parsed as { type?: unknown; model?: unknown; finishReason?: unknown };
  if (typeof event.type !== 'string') return null;
  if (event.type === 'finish') return { type: 'finish', model: event.model, finishReason: event.finishReason } as ChatStreamEvent;
  return parsed as ChatStreamEvent;
}

/**
 * The body's pieces as text, until it ends or `signal` aborts; an abort cancels the reader and ends quietly, and so
 * does a consumer that stops early. A multi-byte character split across pieces waits for its rest.
 */
export async function* readTextPieces(response: Response, signal: AbortSignal): AsyncGenerator<string> {
  if (!response.body) {
    const whole = await response.text();
    if (whole && !signal.aborted) yield whole;
    return;
  }
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let finished = false;
  const cancel = () => void reader.cancel().catch(() => {});
  signal.addEventListener('abort', cancel, { once: true });
  try {
    for (;;) {
      if (signal.aborted) return;
      let chunk: ReadableStreamReadResult<Uint8Array>;
      try {
        chunk = await reader.read();
      } catch (failure) {
        if (signal.aborted) return;
        throw failure;
      }
      if (signal.aborted) return;
      if (chunk.done) break;
      const piece = decoder.decode(chunk.value, { stream: true });
      if (piece) yield piece;
    }
    finished = true;
    const rest = decoder.decode();
    if (rest) yield rest;
  } finally {
    signal.removeEventListener('abort', cancel);
    if (!finished) cancel();
  }
}

/** The chat events of a server-sent event body, in order. */
export async function* readChatEvents(response: Response, signal: AbortSignal): AsyncGenerator<ChatStreamEvent> {
  let buffer = '';
  for await (const piece of readTextPieces(response, signal)) {
    buffer += piece;
    buffer = buffer.replace(/\r\n/g, '\n');
    let end: number;
    // Events that came in one piece with the one before an abort stay unread too.
    while (!signal.aborted && (end = buffer.indexOf('\n\n')) !== -1) {
      const event = parseChatEvent(buffer.slice(0, end));
      buffer = buffer.slice(end + 2);
      if (event) yield event;
    }
  }
  if (signal.aborted || !buffer.trim()) return;
  const last = parseChatEvent(buffer);
  if (last) yield last;
}
