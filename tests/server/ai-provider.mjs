// A person's own model provider, as the device runner reaches it from the page: OpenAI-compatible chat completions
// (POST /provider/v1/chat/completions) and the Anthropic Messages interface (POST /provider/v1/messages), each
// streamed as server-sent events when the body asks for `stream`, else one JSON answer. Each call takes the next
// turn of `server.provider.script`; with none left the provider echoes the last user message. A request that offers
// no tools, or says not to use them, gets the turn's words only ("Done." when it has none).
//
// A turn: { text: [pieces], toolCalls: [{ id, name, input }], finishReason, status, message, hold, trailingDone }
//   status/message  a refusal with the vendor's error body instead of an answer
//   hold            the stream stops after its pieces and stays open until the client goes away
//   trailingDone    a non-streamed answer gets a "data: [DONE]" line after its JSON, as some gateways send
// Every call is kept in `server.provider.calls` as { protocol, headers, body }.

function defaultProviderState() {
  return { script: [], calls: [] };
}

const lastUserText = (messages) => {
  const last = [...(messages ?? [])].reverse().find((m) => m.role === 'user');
  if (!last) return '';
  if (typeof last.content === 'string') return last.content;
  return (last.content ?? []).filter((part) => part.type === 'text').map((part) => part.text).join('');
};

/** Whether the request lets the model call tools; a model told not to answers in words. */
function toolsOn(protocol, body) {
  if (!Array.isArray(body.tools) || body.tools.length === 0) return false;
  return protocol === 'openai' ? body.tool_choice !== 'none' : body.tool_choice?.type !== 'none';
}

function nextTurn(provider, protocol, body) {
  const turn = provider.script.length > 0 ? provider.script.shift() : { text: ['You said: ', lastUserText(body.messages)] };
  if (!turn.toolCalls?.length || toolsOn(protocol, body)) return turn;
  return { ...turn, toolCalls: [], text: turn.text?.length ? turn.text : ['Done.'] };
}

const openAiFinish = (turn) => turn.finishReason ?? (turn.toolCalls?.length ? 'tool_calls' : 'stop');
const anthropicFinish = (turn) => turn.finishReason ?? (turn.toolCalls?.length ? 'tool_use' : 'end_turn');

/** The chunks of one OpenAI-compatible streamed answer. */
function openAiChunks(turn, model) {
  const chunk = (delta, finish = null) => ({ id: 'chatcmpl-1', object: 'chat.completion.chunk', created: 0, model, choices: [{ index: 0, delta, finish_reason: finish }] });
  const out = [chunk({ role: 'assistant', content: '' })];
  for (const text of turn.text ?? []) out.push(chunk({ content: text }));
  (turn.toolCalls ?? []).forEach((call, index) => {
    out.push(chunk({ tool_calls: [{ index, id: call.id, type: 'function', function: { name: call.name, arguments: JSON.stringify(call.input ?? {}) } }] }));
  });
  if (turn.hold) return out;
  out.push(chunk({}, openAiFinish(turn)));
  return out;
}

function openAiWhole(turn, model) {
  const toolCalls = (turn.toolCalls ?? []).map((call) => ({ id: call.id, type: 'function', function: { name: call.name, arguments: JSON.stringify(call.input ?? {}) } }));
  const message = { role: 'assistant', content: (turn.text ?? []).join(''), ...(toolCalls.length ? { tool_calls: toolCalls } : {}) };
  return {
    id: 'chatcmpl-1', object: 'chat.completion', created: 0, model,
    choices: [{ index: 0, message, finish_reason: openAiFinish(turn) }],
    usage: { prompt_tokens: 1, completion_tokens: 1, total_tokens: 2 },
  };
}

/** The events of one Anthropic streamed answer, as [event name, data]. */
function anthropicEvents(turn, model) {
  const out = [['message_start', { type: 'message_start', message: { id: 'msg_1', type: 'message', role: 'assistant', model, content: [], stop_reason: null, stop_sequence: null, usage: { input_tokens: 1, output_tokens: 0 } } }]];
  let index = 0;
  if (turn.text?.length) {
    out.push(['content_block_start', { type: 'content_block_start', index, content_block: { type: 'text', text: '' } }]);
    for (const text of turn.text) out.push(['content_block_delta', { type: 'content_block_delta', index, delta: { type: 'text_delta', text } }]);
    if (turn.hold) return out;
    out.push(['content_block_stop', { type: 'content_block_stop', index }]);
    index += 1;
  }
  for (const call of turn.toolCalls ?? []) {
    out.push(['content_block_start', { type: 'content_block_start', index, content_block: { type: 'tool_use', id: call.id, name: call.name, input: {} } }]);
    out.push(['content_block_delta', { type: 'content_block_delta', index, delta: { type: 'input_json_delta', partial_json: JSON.stringify(call.input ?? {}) } }]);
    out.push(['content_block_stop', { type: 'content_block_stop', index }]);
    index += 1;
  }
  if (turn.hold) return out;
  out.push(['message_delta', { type: 'message_delta', delta: { stop_reason: anthropicFinish(turn), stop_sequence: null }, usage: { output_tokens: 1 } }]);
  out.push(['message_stop', { type: 'message_stop' }]);
  return out;
}

function anthropicWhole(turn, model) {
  const content = [];
  if (turn.text?.length) content.push({ type: 'text', text: turn.text.join('') });
  for (const call of turn.toolCalls ?? []) content.push({ type: 'tool_use', id: call.id, name: call.name, input: call.input ?? {} });
  return { id: 'msg_1', type: 'message', role: 'assistant', model, content, stop_reason: anthropicFinish(turn), stop_sequence: null, usage: { input_tokens: 1, output_tokens: 1 } };
}

const REFUSALS = {
  openai: (turn) => ({ error: { message: turn.message ?? 'Provider refused', type: 'invalid_request_error', code: null } }),
  anthropic: (turn) => ({ type: 'error', error: { type: 'invalid_request_error', message: turn.message ?? 'Provider refused' } }),
};

async function writeFrames(ctx, frames, hold) {
  ctx.res.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-store', ...ctx.cors });
  for (const frame of frames) {
    if (ctx.res.destroyed) return;
    ctx.res.write(frame);
    await new Promise((resolve) => setImmediate(resolve));
  }
  if (hold) return; // left open; the client's abort closes it
  ctx.res.end();
}

function answer(ctx, protocol, turn, body) {
  const model = body.model ?? 'test-model';
  if (turn.status) return ctx.reply(turn.status, REFUSALS[protocol](turn));
  if (!body.stream) {
    const whole = protocol === 'openai' ? openAiWhole(turn, model) : anthropicWhole(turn, model);
    if (!turn.trailingDone) return ctx.reply(200, whole);
    return ctx.reply(200, Buffer.from(`${JSON.stringify(whole)}\n\ndata:  [DONE] \n`), { 'content-type': 'application/json' });
  }
  const frames = protocol === 'openai'
    ? [...openAiChunks(turn, model).map((chunk) => `data: ${JSON.stringify(chunk)}\n\n`), ...(turn.hold ? [] : ['data: [DONE]\n\n'])]
    : anthropicEvents(turn, model).map(([event, data]) => `event: ${event}\ndata: ${JSON.stringify(data)}\n\n`);
  return writeFrames(ctx, frames, turn.hold);
}

export function addAiProviderRoutes(add, context) {
  const { state } = context;
  state.provider = defaultProviderState();
  const route = (protocol) => (ctx) => {
    const body = ctx.json() ?? {};
    state.provider.calls.push({ protocol, headers: { ...ctx.req.headers }, body });
    return answer(ctx, protocol, nextTurn(state.provider, protocol, body), body);
  };
  add('POST', '/provider/v1/chat/completions', route('openai'));
  add('POST', '/provider/v1/messages', route('anthropic'));
  return {
    get calls() {
      return state.provider.calls;
    },
    /** The turns the next calls take, in order. */
    script(...turns) {
      state.provider.script.push(...turns);
    },
    reset() {
      state.provider = defaultProviderState();
    },
  };
}
