// What a thread sends to the server, within the server's limits. A thread that cannot fit is never tried again
// (`tooLargeToSync`): the same thread would be refused the same way at every change.
import type { ChatMessage, ChatThread } from './thread-shape';

export const UPLOAD_BYTES = 1048576;
export const UPLOAD_MESSAGES = 2000;
export const MESSAGE_CHARACTERS = 64000;
export const UPLOAD_TITLE_LENGTH = 300;
export const UPLOAD_PAGE_IDS = 5;

/** What the server keeps of a thread: no sync marks, and `errorCode` left out of the messages. */
export type UploadBody = Pick<ChatThread, 'title' | 'createdAt' | 'updatedAt' | 'contextPageIds' | 'messages' | 'summary'>;

const encoder = new TextEncoder();
export const jsonBytes = (value: unknown): number => encoder.encode(JSON.stringify(value)).length;

const wholeTime = (at: number) => Math.max(0, Math.floor(at));

/** Drops the before and after Markdown from one message's page changes; the same message when it had none. */
function withoutMarkdown(message: ChatMessage): ChatMessage {
  if (!message.toolCalls?.some((call) => call.change && (call.change.beforeMarkdown !== undefined || call.change.afterMarkdown !== undefined))) return message;
  return {
    ...message,
    toolCalls: message.toolCalls.map((call) => {
      if (!call.change) return call;
      const { beforeMarkdown: _before, afterMarkdown: _after, ...change } = call.change;
      return { ...call, change };
    }),
  };
}

/** The body to upload, or null when the thread cannot be uploaded at all. */
export function uploadBody(thread: ChatThread): UploadBody | null {
  if (thread.messages.length > UPLOAD_MESSAGES) return null;
  if (thread.messages.some((message) => message.content.length > MESSAGE_CHARACTERS)) return null;
  const messages = thread.messages.map(({ errorCode: _code, ...message }) => message);
  const body: UploadBody = {
    title: thread.title.slice(0, UPLOAD_TITLE_LENGTH),
    createdAt: wholeTime(thread.createdAt),
    updatedAt: wholeTime(thread.updatedAt),
    contextPageIds: thread.contextPageIds.slice(0, UPLOAD_PAGE_IDS),
    messages,
  };
  if (thread.summary) body.summary = thread.summary;
  // The Markdown of page changes is what makes a thread large; it goes first, oldest message first. A list's JSON
  // is its items' JSON joined, so the size follows each replaced message without writing the whole body again.
  let bytes = jsonBytes(body);
  for (let index = 0; bytes > UPLOAD_BYTES; index += 1) {
    if (index >= messages.length) return null;
    const before = messages[index]!;
    const after = withoutMarkdown(before);
    if (after === before) continue;
    bytes -= jsonBytes(before) - jsonBytes(after);
    messages[index] = after;
  }
  return body;
}
