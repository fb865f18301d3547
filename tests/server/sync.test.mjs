import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import * as Y from 'yjs';
import { call, signUp } from './client.mjs';
import { makeTestCa, startTestServer } from './index.mjs';

const ca = makeTestCa();

function edit(text) {
  const doc = new Y.Doc();
  doc.getText('t').insert(0, text);
  return Y.encodeStateAsUpdate(doc);
}

describe('sync ticket', () => {
  let server;
  let token;
  let now = 1_000_000;
  before(async () => {
    server = await startTestServer({ ca, now: () => now });
    token = (await signUp(server, 'a@example.test')).token;
  });
  after(() => server.close());

  const ask = (body, auth = token) => call(server, 'POST', '/api/v1/sync/ticket', { body, token: auth });

  it('gives a random ticket bound to the user that expires', async () => {
    const [one, two] = [await ask({ contentVersion: 6 }), await ask({ contentVersion: 6 })];
    assert.equal(one.status, 200);
    assert.notEqual(one.json.ticket, two.json.ticket);
    const ticket = server.state.sync.tickets.get(one.json.ticket);
    assert.equal(ticket.userId, server.state.users[0].id);
    assert.equal(ticket.expiresAt, now + server.state.sync.ticketTtlMs);
  });

  for (const [label, body, signedIn, status] of [
    ['an older client', { contentVersion: 5 }, true, 426],
    ['a missing version', {}, true, 426],
    ['no session', { contentVersion: 6 }, false, 401],
  ]) {
    it(`refuses ${label} with ${status}`, async () => {
      assert.equal((await ask(body, signedIn ? token : null)).status, status);
    });
  }
});

describe('changed documents listing', () => {
  let server;
  let token;
  let now = 5000;
  const path = (query) => '/api/v1/workspaces/w1/docs' + query;
  before(async () => {
    server = await startTestServer({ ca, now: () => now });
    token = (await signUp(server, 'b@example.test')).token;
    server.state.workspaces.push({ id: 'w1', name: 'W', ownerId: server.state.users[0].id, members: [{ userId: server.state.users[0].id, role: 'owner' }], createdAt: '', files: [] });
    server.state.sync.pageSize = 2;
    for (const [name, at] of [['ws:w1:page:c', 7000], ['ws:w1:page:a', 6000], ['ws:w1:page:b', 6000], ['ws:w1:index', 9000], ['ws:w2:index', 9000]]) {
      now = at;
      server.sync.change(name, edit(name));
    }
  });
  after(() => server.close());

  async function listAll(query) {
    const seen = [];
    let cursor;
    for (;;) {
      const res = await call(server, 'GET', path(query + (cursor ? '&cursor=' + cursor : '')), { token });
      assert.equal(res.status, 200);
      assert.ok(res.json.docs.length <= 2);
      seen.push(...res.json.docs);
      if (!res.json.nextCursor) return seen;
      cursor = res.json.nextCursor;
    }
  }

  it('pages through the workspace by time then name, equal times split cleanly across a page', async () => {
    assert.deepEqual(await listAll('?'), [
      { name: 'ws:w1:page:a', updatedAt: new Date(6000).toISOString() },
      { name: 'ws:w1:page:b', updatedAt: new Date(6000).toISOString() },
      { name: 'ws:w1:page:c', updatedAt: new Date(7000).toISOString() },
      { name: 'ws:w1:index', updatedAt: new Date(9000).toISOString() },
    ]);
  });

  it('counts since inclusively, in milliseconds', async () => {
    const names = (await listAll('?since=' + new Date(7000).toISOString())).map((d) => d.name);
    assert.deepEqual(names, ['ws:w1:page:c', 'ws:w1:index']);
    assert.deepEqual((await listAll('?since=' + new Date(7001).toISOString())).map((d) => d.name), ['ws:w1:index']);
  });

  it('stamps every change', async () => {
    now = 12_345;
    server.sync.change('ws:w1:page:a', edit('again'));
    const docs = await listAll('?since=' + new Date(12_000).toISOString());
    assert.deepEqual(docs, [{ name: 'ws:w1:page:a', updatedAt: new Date(12_345).toISOString() }]);
  });

  for (const [label, query, status] of [
    ['an unreadable since', '?since=yesterday', 400],
    ['an unreadable cursor', '?cursor=%%%', 400],
  ]) {
    it(`refuses ${label}`, async () => {
      assert.equal((await call(server, 'GET', path(query), { token })).status, status);
    });
  }

  it('answers only members', async () => {
    const other = (await signUp(server, 'c@example.test')).token;
    assert.equal((await call(server, 'GET', path(''), { token: other })).status, 403);
    assert.equal((await call(server, 'GET', path(''))).status, 401);
  });
});
