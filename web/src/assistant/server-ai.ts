// The server's AI endpoints, under the connected server's address with the session's credentials (apiFetch). A
// failed answer becomes `AiRequestError`: the body's own message when it has one, and its code only when the
// interface has a sentence for it.
import { apiFetch } from '../session/connection';
import { WorkspaceRequestError } from '../session/errors';
import { AiRequestError, EMPTY_SUMMARY } from './ai-errors';
import type { AssistRequest, ChatRequest, ChatStreamEvent, SummarizeRequest } from './ai-shapes';
import { readChatEvents, readTextPieces } from './answer-streams';

const ASSIST_ACCEPT = 'text/plain, text/event-stream, application/json';
const CHAT_ACCEPT = 'text/event-stream, application/json';

export const aiPath = (workspaceId: string, tail: 'assist' | 'chat' | 'chat/summarize') =>
  `/api/v1/workspaces/${encodeURIComponent(workspaceId)}/ai/${tail}`;

function bodyError(body: unknown): { message?: unknown; code?: unknown } | undefined {
  if (typeof body !== 'object' || body === null) return undefined;
  const error = (body as { error?: unknown }).error;
  return typeof error === 'object' && error !== null ? (error as { message?: unknown; code?: unknown }) : undefined;
}

/** The AI's error for a failed answer; a request that was never sent keeps its own failure. */
export function toAiError(failure: unknown): unknown {
  if (!(failure instanceof WorkspaceRequestError) || failure.status === 0) return failure;
  const error = bodyError(failure.body);
  const message = typeof error?.message === 'string' && error.message ? error.message : `AI request failed (${failure.status})`;
  return new AiRequestError(message, failure.status, error?.code);
}

/** An aborted request ends quietly: null instead of a response. */
async function post(path: string, accept: string, body: unknown, signal: AbortSignal): Promise<Response | null> {
  try {
    return await apiFetch(path, {
      method: 'POST',
      headers: { 'content-type': 'application/json', accept },
      body: JSON.stringify(body),
      signal,
    });
  } catch (failure) {
    if (signal.aborted) return null;
    throw toAiError(failure);
  }
}

export async function* streamServerAssist(workspaceId: string, request: AssistRequest, signal: AbortSignal): AsyncGenerator<string> {
  const response = await post(aiPath(workspaceId, 'assist'), ASSIST_ACCEPT, request, signal);
  if (response) yield* readTextPieces(response, signal);
}

export const CUT_OFF = 'The connection to the server was lost before the answer finished.';

/**
 * A chat answer's events. A failed answer throws (its code matters to the interface); a body that breaks off once
 * the answer has started gives one "error" event instead, so the answer shown so far is marked as cut rather than
 * ending as if it were whole.
 */
export async function* streamServerChat(workspaceId: string, request: ChatRequest, signal: AbortSignal): AsyncGenerator<ChatStreamEvent> {
  const response = await post(aiPath(workspaceId, 'chat'), CHAT_ACCEPT, request, signal);
  if (!response) return;
  try {
    for await (const event of readChatEvents(response, signal)) {
      yield event;
      if (event.type === 'error') return;
    }
  } catch {
    if (!signal.aborted) yield { type: 'error', message: CUT_OFF };
  }
}

export async function summarizeOnServer(workspaceId: string, request: SummarizeRequest, signal: AbortSignal): Promise<string> {
  const response = await post(aiPath(workspaceId, 'chat/summarize'), 'application/json', request, signal);
  if (!response) throw signal.reason ?? new DOMException('The request was aborted', 'AbortError');
  let reply: unknown;
  try {
    reply = await response.json();
  } catch {
    reply = null;
  }
  const summary = (reply as { summary?: unknown } | null)?.summary;
  if (typeof summary !== 'string' || !summary.trim()) throw new AiRequestError(EMPTY_SUMMARY, response.status);
  return summary;
}
