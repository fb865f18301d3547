// The server's AI for a workspace's members: writing help as streamed plain text, chat as server-sent events (one
// JSON event per "data:" line), chat summaries as JSON. The AI answers only while the server's description says
// `features.ai.enabled`; `server.ai` switches it and the failures a real server gives.
import { memberOf } from './stubs.mjs';

const ACTIONS = new Set(['custom', 'improve', 'fix', 'shorter', 'longer', 'summarize', 'continue', 'translate']);
const FAILURES = {
  AI_CONCURRENCY_LIMIT: [429, 'Another AI request is running for this account'],
  AI_DISABLED: [503, 'AI is disabled on this server'],
};

function defaultAiState() {
  return {
    /** null, 'AI_CONCURRENCY_LIMIT', 'AI_DISABLED', or 500 (an HTML page instead of JSON). */
    fail: null,
    /** Pieces written before the connection is cut mid-answer; null: never cut. */
    cutAfter: null,
    /** Writing help's pieces (text or bytes); null: an answer made from the request. */
    assistPieces: null,
    /** Chat events sent as they are; null: an answer made from the request. */
    chatEvents: null,
    /** Raw event-stream text pieces, sent instead of `chatEvents`. */
    chatFrames: null,
    /** The summary answered; null: one made from the request. */
    summary: null,
  };
}

const isText = (value) => typeof value === 'string';
const validMessages = (messages) =>
  Array.isArray(messages) && messages.every((m) => m && (m.role === 'user' || m.role === 'assistant') && isText(m.content));

export function addAiRoutes(add, context) {
  const { state } = context;
  state.ai = defaultAiState();
  const ai = () => state.ai;
  const serverModel = () => state.info.features?.ai?.model ?? 'test-model';

  /** The member, once the AI is on and no failure is switched on; else the refusal is sent and null returned. */
  const admitted = (ctx) => {
    const found = memberOf(ctx);
    if (!found) return null;
    if (state.info.features?.ai?.enabled !== true) return ctx.error(404, 'AI_NOT_CONFIGURED', 'AI is not configured on this server'), null;
    const fail = ai().fail;
    if (fail === 500) return ctx.reply(500, Buffer.from('<html><body>Internal Server Error</body></html>'), { 'content-type': 'text/html' }), null;
    if (FAILURES[fail]) return ctx.error(FAILURES[fail][0], fail, FAILURES[fail][1]), null;
    return found;
  };

  /** Writes each piece as its own chunk, cutting the connection after `cutAfter` of them. */
  const stream = async (ctx, type, pieces) => {
    ctx.res.writeHead(200, { 'content-type': type, 'cache-control': 'no-store', ...ctx.cors });
    let written = 0;
    for (const piece of pieces) {
      if (ai().cutAfter !== null && written >= ai().cutAfter) return void ctx.req.socket.destroy();
      ctx.res.write(piece);
      written += 1;
      await new Promise((resolve) => setImmediate(resolve));
      if (ctx.res.destroyed) return;
    }
    if (ai().cutAfter !== null && written >= ai().cutAfter) return void ctx.req.socket.destroy();
    ctx.res.end();
  };

  add('POST', '/api/v1/workspaces/{id}/ai/assist', async (ctx) => {
    const request = ctx.json();
    if (!admitted(ctx)) return;
    if (!request || !ACTIONS.has(request.action)) return ctx.error(400, 'INVALID_REQUEST', 'Unknown action');
    const pieces = ai().assistPieces ?? [`${request.action}: `, request.selection ?? request.instruction ?? ''];
    await stream(ctx, 'text/plain; charset=utf-8', pieces);
  });

  add('POST', '/api/v1/workspaces/{id}/ai/chat', async (ctx) => {
    const request = ctx.json();
    if (!admitted(ctx)) return;
    if (!request || !validMessages(request.messages)) return ctx.error(400, 'INVALID_REQUEST', 'Messages are needed');
    const last = request.messages.at(-1)?.content ?? '';
    const events = ai().chatEvents ?? [
      { type: 'text-delta', text: 'You said: ' },
      { type: 'text-delta', text: last },
      { type: 'finish', model: serverModel(), finishReason: 'stop' },
    ];
    const frames = ai().chatFrames ?? events.map((event) => `data: ${JSON.stringify(event)}\n\n`);
    await stream(ctx, 'text/event-stream; charset=utf-8', frames);
  });

  add('POST', '/api/v1/workspaces/{id}/ai/chat/summarize', (ctx) => {
    const request = ctx.json();
    if (!admitted(ctx)) return;
    if (!request || !validMessages(request.messages)) return ctx.error(400, 'INVALID_REQUEST', 'Messages are needed');
    const made = [request.previousSummary, ...request.messages.map((m) => `${m.role}: ${m.content}`)].filter(isText).join(' | ');
    ctx.reply(200, { summary: ai().summary ?? made });
  });

  return aiSwitches(state);
}

/** `server.ai`: the server's AI as its description announces it, and a reset of the switches. */
function aiSwitches(state) {
  return {
    announce(ai) {
      const features = { ...state.info.features };
      if (ai === null) delete features.ai;
      else features.ai = ai;
      state.info.features = features;
    },
    reset() {
      state.ai = defaultAiState();
    },
  };
}
