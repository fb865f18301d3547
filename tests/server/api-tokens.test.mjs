import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { call, signUp } from './client.mjs';
import { makeTestCa, startTestServer } from './index.mjs';

const ca = makeTestCa();
const DAY = 24 * 3600 * 1000;

describe('API tokens and agent activity', () => {
  let server;
  let owner;
  let viewer;
  let now = Date.parse('2026-03-01T12:00:00Z');
  const as = (token) => ({
    get: (path) => call(server, 'GET', path, { token }),
    post: (path, body) => call(server, 'POST', path, { token, body }),
    del: (path) => call(server, 'DELETE', path, { token }),
  });
  const create = (who, body) => who.post('/api/v1/tokens', { name: 'CLI', workspaceId: 'w1', expiresInDays: null, scopes: ['read'], ...body });
  const entry = (id, minutes, extra = {}) => ({ id, workspaceId: 'w1', summary: 'Changed ' + id, createdAt: new Date(now - minutes * 60_000).toISOString(), undoable: true, ...extra });

  before(async () => {
    server = await startTestServer({ ca, now: () => now });
    owner = as((await signUp(server, 'owner@example.test')).token);
    viewer = as((await signUp(server, 'viewer@example.test')).token);
  });
  after(() => server.close());
  beforeEach(() => {
    const [ownerUser, viewerUser] = server.state.users;
    server.state.workspaces.splice(0, Infinity, {
      id: 'w1',
      name: 'Team',
      ownerId: ownerUser.id,
      members: [
        { userId: ownerUser.id, role: 'owner' },
        { userId: viewerUser.id, role: 'viewer' },
      ],
      createdAt: '',
      files: [],
    });
    server.state.apiTokens.length = 0;
    server.state.activity.length = 0;
  });

  it('answers the token text once, and lists the token by its start only', async () => {
    const made = await create(owner, { scopes: ['read', 'write', 'capture'], expiresInDays: 30, dailyWriteLimit: 50 });
    assert.equal(made.status, 201);
    assert.match(made.json.token, /^nvt_/);
    assert.equal(made.json.expiresAt, new Date(now + 30 * DAY).toISOString());
    const listed = (await owner.get('/api/v1/tokens')).json;
    assert.deepEqual(
      listed.map((t) => [t.name, t.workspaceName, t.scopes, t.start, t.dailyWriteLimit, 'token' in t]),
      [['CLI', 'Team', ['read', 'write', 'capture'], made.json.token.slice(0, 8), 50, false]],
    );
    assert.deepEqual((await viewer.get('/api/v1/tokens')).json, []);
  });

  for (const [name, body, status, code] of [
    ['an empty name', { name: '  ' }, 400, 'INVALID_NAME'],
    ['a name over 100 characters', { name: 'x'.repeat(101) }, 400, 'INVALID_NAME'],
    ['no scopes', { scopes: [] }, 400, 'INVALID_SCOPES'],
    ['an unknown scope', { scopes: ['read', 'admin'] }, 400, 'INVALID_SCOPES'],
    ['a limit of 0', { dailyWriteLimit: 0 }, 400, 'INVALID_LIMIT'],
    ['a limit over a million', { dailyWriteLimit: 1_000_001 }, 400, 'INVALID_LIMIT'],
    ['a fractional expiry', { expiresInDays: 1.5 }, 400, 'INVALID_EXPIRY'],
    ['a workspace the caller is not in', { workspaceId: 'elsewhere' }, 403, 'FORBIDDEN'],
  ]) {
    it(`refuses a token with ${name}`, async () => {
      const res = await create(owner, body);
      assert.equal(res.status, status);
      assert.equal(res.json.error.code, code);
      assert.equal(server.state.apiTokens.length, 0);
    });
  }

  it('lets a viewer make read-only tokens only', async () => {
    assert.equal((await create(viewer, { scopes: ['capture'] })).status, 403);
    assert.equal((await create(viewer, { scopes: ['read'] })).status, 201);
  });

  it("revokes the caller's own token and no one else's", async () => {
    const mine = (await create(owner)).json;
    assert.equal((await viewer.del('/api/v1/tokens/' + mine.id)).status, 404);
    assert.equal((await owner.del('/api/v1/tokens/' + encodeURIComponent(mine.id))).status, 204);
    assert.deepEqual((await owner.get('/api/v1/tokens')).json, []);
    assert.equal((await call(server, 'GET', '/api/v1/tokens')).status, 401);
  });

  it('pages the activity newest first and filters it by token and source', async () => {
    server.state.activity.push(entry('a', 3, { tokenId: 't1' }), entry('b', 1, { source: 'chat' }), entry('c', 2, { tokenId: 't1' }), { ...entry('x', 0), workspaceId: 'other' });
    const first = (await owner.get('/api/v1/workspaces/w1/activity?limit=2')).json;
    assert.deepEqual(first.items.map((e) => e.id), ['b', 'c']);
    const rest = (await owner.get('/api/v1/workspaces/w1/activity?limit=2&cursor=' + first.nextCursor)).json;
    assert.deepEqual([rest.items.map((e) => e.id), rest.nextCursor], [['a'], null]);
    assert.deepEqual((await owner.get('/api/v1/workspaces/w1/activity?tokenId=t1')).json.items.map((e) => e.id), ['c', 'a']);
    assert.deepEqual((await owner.get('/api/v1/workspaces/w1/activity?source=chat')).json.items.map((e) => e.id), ['b']);
    assert.equal('workspaceId' in first.items[0], false);
  });

  it('undoes an entry once, refuses what cannot be undone, and asks for force on a conflict', async () => {
    server.state.activity.push(entry('a', 1), entry('fixed', 2, { undoable: false }), entry('edited', 3, { conflict: true }));
    const undo = (id, body = {}) => owner.post(`/api/v1/workspaces/w1/activity/${id}/undo`, body);
    assert.equal((await undo('a')).status, 200);
    assert.equal((await undo('a')).json.error.code, 'ALREADY_UNDONE');
    assert.equal((await undo('fixed')).json.error.code, 'NOT_UNDOABLE');
    const conflict = await undo('edited');
    assert.deepEqual([conflict.status, conflict.json.error.code], [409, 'UNDO_CONFLICT']);
    assert.equal((await undo('edited', { force: true })).status, 200);
    assert.equal((await undo('missing')).status, 404);
  });

  it('undoes several entries in order and stops at the first failure', async () => {
    server.state.activity.push(entry('a', 1), entry('edited', 2, { conflict: true }), entry('c', 3));
    const res = await owner.post('/api/v1/workspaces/w1/activity/undo', { ids: ['a', 'edited', 'c'] });
    assert.deepEqual(res.json, { failed: [{ id: 'edited', code: 'UNDO_CONFLICT', message: 'This changed since' }], notRun: ['c'] });
    const forced = await owner.post('/api/v1/workspaces/w1/activity/undo', { ids: ['edited', 'c'], force: true });
    assert.deepEqual(forced.json, { notRun: [] });
  });

  it('keeps the activity to members', async () => {
    server.state.workspaces[0].members.pop();
    assert.equal((await viewer.get('/api/v1/workspaces/w1/activity')).status, 403);
  });
});
