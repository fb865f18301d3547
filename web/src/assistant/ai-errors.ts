// The failures of AI requests and the sentences the interface shows for them. The server's own codes are kept only
// when the interface has a sentence of its own for them; any other code would be told apart by nobody.

export const NOT_CONFIGURED = 'AI is not configured. Open Settings > AI to connect a provider.';
export const SUMMARY_NOT_CONFIGURED = 'AI is not configured.';
export const NEEDS_SYNC = 'Server AI works on synced workspaces. Sync this workspace to use it, or use your own API key.';
export const EMPTY_SUMMARY = 'The AI returned an empty summary';
export const CONCURRENCY_TEXT = 'Another AI request is still running. Wait a moment and try again.';
export const DISABLED_TEXT = 'AI is switched off on this server for now. Try again later.';
export const DEFAULT_FAILURE = 'AI request failed.';

export type AiErrorCode = 'AI_CONCURRENCY_LIMIT' | 'AI_DISABLED';

const KEPT_CODES: ReadonlySet<string> = new Set<AiErrorCode>(['AI_CONCURRENCY_LIMIT', 'AI_DISABLED']);

export function aiErrorCode(code: unknown): AiErrorCode | undefined {
  return typeof code === 'string' && KEPT_CODES.has(code) ? (code as AiErrorCode) : undefined;
}

/** A server answer outside 2xx, or an answer that cannot be used. */
export class AiRequestError extends Error {
  override readonly name = 'AiRequestError';
  readonly status: number;
  readonly code?: AiErrorCode;
  constructor(message: string, status: number, code?: unknown) {
    super(message);
    this.status = status;
    const kept = aiErrorCode(code);
    if (kept) this.code = kept;
  }
}

/** Server AI asked for on a workspace the server does not have. */
export class AiNeedsSyncError extends Error {
  override readonly name = 'AiNeedsSyncError';
  constructor() {
    super(NEEDS_SYNC);
  }
}

const CODE_TEXTS: Record<AiErrorCode, string> = {
  AI_CONCURRENCY_LIMIT: CONCURRENCY_TEXT,
  AI_DISABLED: DISABLED_TEXT,
};

export function describeAiFailure(failure: unknown, fallback = DEFAULT_FAILURE): string {
  if (failure instanceof AiRequestError && failure.code) return CODE_TEXTS[failure.code];
  if (failure instanceof Error && failure.message) return failure.message;
  return fallback;
}
