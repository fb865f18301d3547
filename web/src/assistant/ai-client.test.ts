// The AI client against the real test server, as the host's page reaches it: the stored server address, the
// session's bearer token from the credential store, the server's AI endpoints and their failures.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startTestServer, type TestServer } from '../../../tests/server/index.mjs';
import { SERVER_URL_KEY } from '../model/names/storage-keys';
import { fakePlatform, fakeTokenStore, rejection, type FakeTokenStore } from '../session/testing/fakes';
import { current } from '../session/testing/platform-mock';
import { memoryStorage } from '../testing/memory-storage';
import { signUpOnTestServer } from '../testing/test-server-people';
import { CONCURRENCY_TEXT, DISABLED_TEXT, NEEDS_SYNC, NOT_CONFIGURED } from './ai-errors';
import {
  AiNeedsSyncError,
  AiRequestError,
  describeAiFailure,
  setDeviceRunnerLoader,
  streamAssist,
  streamChat,
  summarizeChat,
  type AiRequestOptions,
  type ChatRequest,
  type ChatStreamEvent,
  type DeviceAiConfig,
  type DeviceRunner,
} from './ai-client';
import { DEFAULT_DEVICE_AI_CONFIG, writeDeviceAiConfig } from './device-ai-config';
import { CUT_OFF } from './server-ai';

vi.mock('../platform/load', () => import('../session/testing/platform-mock'));

let server: TestServer;
let token: string;
let tokens: FakeTokenStore;
let aiKeys: FakeTokenStore;

const SERVER: AiRequestOptions = { workspaceId: 'w 1', deviceConfig: DEFAULT_DEVICE_AI_CONFIG, serverAi: { enabled: true, model: 'test-model' } };
const CHAT: ChatRequest = { messages: [{ role: 'user', content: 'Hello', source: 'typed' }], allowWithoutAsking: false, timeZone: 'Europe/Berlin' };
const DEVICE: DeviceAiConfig = { ...DEFAULT_DEVICE_AI_CONFIG, enabled: true, baseUrl: 'http://127.0.0.1:11434/v1', model: 'llama3.2', apiKey: 'sk-device' };

const live = () => new AbortController().signal;
async function collect<T>(stream: AsyncIterable<T>): Promise<T[]> {
  const out: T[] = [];
  for await (const item of stream) out.push(item);
  return out;
}
const aiRequests = () => server.requests.filter((request) => request.path.includes('/ai/'));

beforeAll(async () => {
  server = await startTestServer({ tls: false });
  const owner = await signUpOnTestServer(server, 'owner@example.test');
  token = owner.token;
  server.state.workspaces.push({ id: 'w 1', name: 'Notes', ownerId: owner.id, members: [{ userId: owner.id, role: 'owner' }], createdAt: new Date(0).toISOString(), files: [] });
});
afterAll(() => server.close());
beforeEach(() => {
  vi.stubGlobal('localStorage', memoryStorage());
  localStorage.setItem(SERVER_URL_KEY, server.url);
  tokens = fakeTokenStore(token);
  aiKeys = fakeTokenStore(null);
  const platform = fakePlatform(tokens);
  platform.aiKeyStore = aiKeys;
  current.platform = platform;
  server.requests.length = 0;
  server.ai.reset();
  server.ai.announce({ enabled: true, model: 'test-model' });
});
afterEach(() => {
  current.platform = null;
  vi.unstubAllGlobals();
});

describe('server AI requests', () => {
  it('send each request to its path with its headers and the body as given', async () => {
    const assist = { action: 'improve' as const, instruction: 'Make it shine', pageTitle: 'Plan', contextBefore: 'a', selection: 'draft', contextAfter: 'b' };
    expect((await collect(streamAssist(SERVER, assist, live()))).join('')).toBe('improve: draft');
    await collect(streamChat(SERVER, CHAT, live()));
    const summary = { previousSummary: 'Earlier', messages: CHAT.messages };
    await summarizeChat(SERVER, summary, live());
    const seen = aiRequests();
    expect(seen.map((request) => [request.method, request.path])).toEqual([
      ['POST', '/api/v1/workspaces/w%201/ai/assist'],
      ['POST', '/api/v1/workspaces/w%201/ai/chat'],
      ['POST', '/api/v1/workspaces/w%201/ai/chat/summarize'],
    ]);
    expect(seen.map((request) => request.headers.accept)).toEqual(['text/plain, text/event-stream, application/json', 'text/event-stream, application/json', 'application/json']);
    for (const request of seen) expect([request.headers['content-type'], request.headers.authorization]).toEqual(['application/json', 'Bearer ' + token]);
    expect(seen.map((request) => JSON.parse(request.body))).toEqual([assist, CHAT, summary]);
  });

  it('give the writing help in pieces, a character split across them whole', async () => {
    const euro = Buffer.from('€');
    server.state.ai.assistPieces = [Buffer.from('Price: '), euro.subarray(0, 2), euro.subarray(2), Buffer.from(' 5')];
    expect((await collect(streamAssist(SERVER, { action: 'continue' }, live()))).join('')).toBe('Price: € 5');
  });

  it('deliver every kind of chat event in order, a finish without its extra fields', async () => {
    server.state.ai.chatEvents = [
      { type: 'text-delta', text: 'Looking' },
      { type: 'tool-call', toolCallId: 'c1', toolName: 'search_pages', input: { query: 'plan' } },
      { type: 'tool-result', toolCallId: 'c1', toolName: 'search_pages', output: { error: 'Not found' } },
      { type: 'finish', model: 'test-model', finishReason: 'stop', usage: { totalTokens: 9 } },
    ];
    expect(await collect(streamChat(SERVER, CHAT, live()))).toEqual([
      { type: 'text-delta', text: 'Looking' },
      { type: 'tool-call', toolCallId: 'c1', toolName: 'search_pages', input: { query: 'plan' } },
      { type: 'tool-result', toolCallId: 'c1', toolName: 'search_pages', output: { error: 'Not found' } },
      { type: 'finish', model: 'test-model', finishReason: 'stop' },
    ]);
  });

  it('end the chat at an error event, and skip frames that carry no event', async () => {
    server.state.ai.chatFrames = [
      ': keep-alive\n\n',
      'data: {"type":"text-delta",\r\ndata: "text":"Par"}\r\n\r\n',
      'data: [DONE]\n\n',
      'data: {"type":"error","message":"Model overloaded"}\n\n',
      'data: {"type":"text-delta","text":"never"}\n\n',
    ];
    expect(await collect(streamChat(SERVER, CHAT, live()))).toEqual([
      { type: 'text-delta', text: 'Par' },
      { type: 'error', message: 'Model overloaded' },
    ]);
  });

  it('mark an answer cut mid-way with an error event, not silence', async () => {
    server.state.ai.cutAfter = 1;
    expect(await collect(streamChat(SERVER, CHAT, live()))).toEqual([
      { type: 'text-delta', text: 'You said: ' },
      { type: 'error', message: CUT_OFF },
    ]);
    await expect(collect(streamAssist(SERVER, { action: 'fix', selection: 'x' }, live()))).rejects.toThrow();
  });

  it('end quietly when aborted, before the answer and in the middle of it', async () => {
    const before = new AbortController();
    before.abort();
    expect(await collect(streamChat(SERVER, CHAT, before.signal))).toEqual([]);
    expect(await collect(streamAssist(SERVER, { action: 'fix' }, before.signal))).toEqual([]);
    const midway = new AbortController();
    const seen: ChatStreamEvent[] = [];
    for await (const event of streamChat(SERVER, CHAT, midway.signal)) {
      seen.push(event);
      midway.abort();
    }
    expect(seen).toEqual([{ type: 'text-delta', text: 'You said: ' }]);
  });

  it('give the summary, and refuse an empty one with the answer status', async () => {
    expect(await summarizeChat(SERVER, { messages: CHAT.messages }, live())).toBe('user: Hello');
    server.state.ai.summary = '   ';
    const empty = await rejection(summarizeChat(SERVER, { messages: [] }, live()), AiRequestError);
    expect([empty.message, empty.status]).toEqual(['The AI returned an empty summary', 200]);
  });
});

describe('failed server answers', () => {
  // the switch, what the error carries, and the text the interface shows
  it.each<[string, () => void, { message: string; status: number; code?: string }, string]>([
    ['a request still running', () => (server.state.ai.fail = 'AI_CONCURRENCY_LIMIT'), { message: 'Another AI request is running for this account', status: 429, code: 'AI_CONCURRENCY_LIMIT' }, CONCURRENCY_TEXT],
    ['the AI switched off', () => (server.state.ai.fail = 'AI_DISABLED'), { message: 'AI is disabled on this server', status: 503, code: 'AI_DISABLED' }, DISABLED_TEXT],
    ['a 500 page that is not JSON', () => (server.state.ai.fail = 500), { message: 'AI request failed (500)', status: 500 }, 'AI request failed (500)'],
    ['an error with a code of no interest', () => server.faults.add({ path: /\/ai\//, times: 3, status: 402, code: 'QUOTA', message: 'Out of credit' }), { message: 'Out of credit', status: 402 }, 'Out of credit'],
    ['an error with an empty message', () => server.faults.add({ path: /\/ai\//, times: 3, status: 400, code: 'BAD', message: '' }), { message: 'AI request failed (400)', status: 400 }, 'AI request failed (400)'],
  ])('%s', async (_why, switchOn, carried, text) => {
    switchOn();
    const attempts: Promise<unknown>[] = [
      collect(streamAssist(SERVER, { action: 'fix' }, live())),
      collect(streamChat(SERVER, CHAT, live())),
      summarizeChat(SERVER, { messages: [] }, live()),
    ];
    for (const attempt of attempts) {
      const failure = await rejection(attempt, AiRequestError);
      expect({ message: failure.message, status: failure.status, code: failure.code }).toEqual({ code: undefined, ...carried });
      expect(describeAiFailure(failure)).toBe(text);
    }
    server.faults.clear();
  });

  it('drop the stored session token on a 401 before the error is raised', async () => {
    server.faults.add({ method: 'POST', path: /\/ai\/chat$/, status: 401, code: 'UNAUTHORIZED', message: 'Sign in first' });
    const failure = await rejection(collect(streamChat(SERVER, CHAT, live())), AiRequestError);
    expect([failure.status, failure.message, tokens.value]).toEqual([401, 'Sign in first', null]);
    expect(tokens.log).toContain('clear');
  });

  it('surface a request that could not be sent as the fetch failure', async () => {
    localStorage.setItem(SERVER_URL_KEY, 'http://127.0.0.1:1');
    const failure = await rejection(summarizeChat(SERVER, { messages: [] }, live()), Error);
    expect(failure).not.toBeInstanceOf(AiRequestError);
    expect(failure).toMatchObject({ status: 0 });
  });
});

describe('requests that cannot run, and device mode', () => {
  afterEach(() => setDeviceRunnerLoader(() => Promise.reject(new Error('no runner in this test'))));

  it('say AI is not configured, and ask for a sync for server AI on a local workspace, without a request', async () => {
    const off: AiRequestOptions = { ...SERVER, serverAi: null };
    await expect(collect(streamAssist(off, { action: 'fix' }, live()))).rejects.toThrow(NOT_CONFIGURED);
    await expect(summarizeChat(off, { messages: [] }, live())).rejects.toThrow(/^AI is not configured\.$/);
    expect(await collect(streamChat(off, CHAT, live()))).toEqual([{ type: 'error', message: NOT_CONFIGURED }]);
    const local: AiRequestOptions = { ...SERVER, onServer: false };
    await rejection(collect(streamAssist(local, { action: 'fix' }, live())), AiNeedsSyncError);
    await rejection(summarizeChat(local, { messages: [] }, live()), AiNeedsSyncError);
    expect(await collect(streamChat(local, CHAT, live()))).toEqual([{ type: 'error', message: NEEDS_SYNC }]);
    expect(aiRequests()).toEqual([]);
  });

  it('hand device requests to the runner, loaded once, with the agent context and the stored key', async () => {
    const calls: unknown[][] = [];
    const runner: DeviceRunner = {
      async *streamDirectAssist(...args) {
        calls.push(['assist', ...args]);
        yield 'device text';
      },
      async *streamDirectChat(...args) {
        calls.push(['chat', ...args]);
        yield { type: 'finish', model: 'llama3.2', finishReason: 'stop' };
      },
      async summarizeDirectChat(...args) {
        calls.push(['summarize', ...args]);
        return 'device summary';
      },
      testDeviceProvider: async () => ({ ok: true, latencyMs: 1, reply: 'ok' }),
    };
    const load = vi.fn(async () => runner);
    setDeviceRunnerLoader(load);
    await writeDeviceAiConfig({ ...DEVICE, allowWithoutAsking: true });
    const stored: AiRequestOptions = { workspaceId: 'w 1', serverAi: { enabled: true }, onServer: false };
    const signal = live();
    expect(await collect(streamAssist(stored, { action: 'fix' }, signal))).toEqual(['device text']);
    await collect(streamChat({ ...stored, userId: 'u1', canEdit: true, timeZone: 'UTC' }, CHAT, signal));
    expect(await summarizeChat(stored, { messages: [] }, signal)).toBe('device summary');
    expect(load).toHaveBeenCalledTimes(1);
    const config = { ...DEVICE, allowWithoutAsking: true };
    expect(calls[0]).toEqual(['assist', config, { action: 'fix' }, signal]);
    expect(calls[1]).toEqual(['chat', config, { workspaceId: 'w 1', userId: 'u1', canEdit: true, timeZone: 'UTC', localNumbering: true }, CHAT, signal]);
    expect(aiKeys.value).toBe('sk-device');
    expect(aiRequests()).toEqual([]);
  });
});
