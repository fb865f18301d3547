import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { call, signUp } from './client.mjs';
import { makeTestCa, startTestServer } from './index.mjs';

const ca = makeTestCa();
const CHAT = { messages: [{ role: 'user', content: 'Hi there' }], allowWithoutAsking: false };

describe('AI routes', () => {
  let server;
  let owner;
  let stranger;
  const post = (tail, body, token = owner) => call(server, 'POST', `/api/v1/workspaces/w1/ai/${tail}`, { token, body });

  before(async () => {
    server = await startTestServer({ ca });
    owner = (await signUp(server, 'owner@example.test')).token;
    stranger = (await signUp(server, 'stranger@example.test')).token;
    await call(server, 'POST', '/api/v1/workspaces', { token: owner, body: { id: 'w1', name: 'One' } });
  });
  after(() => server.close());
  beforeEach(() => {
    server.ai.reset();
    server.ai.announce({ enabled: true, model: 'test-model' });
  });

  it('announces its AI in the server description, and says nothing once it is taken away', async () => {
    assert.deepEqual((await call(server, 'GET', '/api/v1/server')).json.features.ai, { enabled: true, model: 'test-model' });
    server.ai.announce(null);
    assert.equal((await call(server, 'GET', '/api/v1/server')).json.features?.ai, undefined);
  });

  it('streams the writing help as plain text, and the chat as one JSON event per data line', async () => {
    const assist = await post('assist', { action: 'improve', selection: 'draft' });
    assert.deepEqual([assist.status, assist.headers['content-type'], assist.raw.toString()], [200, 'text/plain; charset=utf-8', 'improve: draft']);
    const chat = await post('chat', CHAT);
    assert.equal(chat.headers['content-type'], 'text/event-stream; charset=utf-8');
    const events = chat.raw.toString().split('\n\n').filter(Boolean).map((frame) => JSON.parse(frame.replace(/^data: /, '')));
    assert.deepEqual(events, [
      { type: 'text-delta', text: 'You said: ' },
      { type: 'text-delta', text: 'Hi there' },
      { type: 'finish', model: 'test-model', finishReason: 'stop' },
    ]);
  });

  it('summarizes from the previous summary and the messages, or answers the summary it is given', async () => {
    const made = await post('chat/summarize', { previousSummary: 'Before', messages: CHAT.messages });
    assert.deepEqual(made.json, { summary: 'Before | user: Hi there' });
    server.state.ai.summary = '  ';
    assert.deepEqual((await post('chat/summarize', { messages: [] })).json, { summary: '  ' });
  });

  it('refuses strangers, requests without a session, bad bodies, and everything while the AI is off', async () => {
    assert.equal((await post('chat', CHAT, stranger)).status, 403);
    assert.equal((await post('chat', CHAT, null)).status, 401);
    assert.equal((await post('assist', { action: 'rewrite' })).json.error.code, 'INVALID_REQUEST');
    assert.equal((await post('chat', { messages: [{ role: 'system', content: 'x' }] })).json.error.code, 'INVALID_REQUEST');
    server.ai.announce({ enabled: false });
    for (const tail of ['assist', 'chat', 'chat/summarize']) {
      const answer = await post(tail, { action: 'fix', messages: [] });
      assert.deepEqual([answer.status, answer.json.error.code], [404, 'AI_NOT_CONFIGURED'], tail);
    }
  });

  it('gives the switched-on failure on every route', async () => {
    const cases = [
      ['AI_CONCURRENCY_LIMIT', 429, 'AI_CONCURRENCY_LIMIT'],
      ['AI_DISABLED', 503, 'AI_DISABLED'],
      [500, 500, undefined],
    ];
    for (const [fail, status, code] of cases) {
      server.state.ai.fail = fail;
      for (const tail of ['assist', 'chat', 'chat/summarize']) {
        const answer = await post(tail, { action: 'fix', messages: [] });
        assert.deepEqual([answer.status, answer.json?.error.code], [status, code], `${fail} ${tail}`);
      }
    }
  });

  it('cuts the connection after the given number of pieces', async () => {
    server.state.ai.cutAfter = 1;
    await assert.rejects(post('chat', CHAT));
    await assert.rejects(post('assist', { action: 'fix', selection: 'x' }));
    server.state.ai.cutAfter = null;
    assert.equal((await post('chat', CHAT)).status, 200);
  });
});
