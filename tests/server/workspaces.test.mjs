import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { call, signUp } from './client.mjs';
import { makeTestCa, startTestServer } from './index.mjs';

const ca = makeTestCa();

describe('workspace routes', () => {
  let server;
  let owner;
  let other;
  let otherId;
  before(async () => {
    server = await startTestServer({ ca });
    owner = (await signUp(server, 'owner@example.test')).token;
    const signed = await signUp(server, 'other@example.test');
    other = signed.token;
    otherId = signed.json.user.id;
  });
  after(() => server.close());

  const list = async (token) => (await call(server, 'GET', '/api/v1/workspaces', { token })).json;
  const create = (id, name, token = owner) => call(server, 'POST', '/api/v1/workspaces', { token, body: { id, name } });

  it('creates once per id and lists each member its own role', async () => {
    const made = await create('w1', ' One ');
    assert.equal(made.status, 201);
    assert.deepEqual({ ...made.json, createdAt: typeof made.json.createdAt }, { id: 'w1', name: 'One', role: 'owner', createdAt: 'string' });
    assert.equal((await create('w1', 'Again')).status, 409);
    assert.equal((await create('w1', 'Again')).json.error.code, 'WORKSPACE_EXISTS');
    assert.deepEqual(await list(other), []);
    server.workspaces.setRole('w1', otherId, 'viewer');
    assert.deepEqual((await list(other)).map((w) => [w.id, w.role]), [['w1', 'viewer']]);
    server.workspaces.setRole('w1', otherId, 'member');
    assert.deepEqual((await list(other)).map((w) => w.role), ['member']);
    server.workspaces.remove('w1', otherId);
    assert.deepEqual(await list(other), []);
    assert.equal((await call(server, 'GET', '/api/v1/workspaces')).status, 401);
  });

  it('renames and sets link previews for managers only', async () => {
    await create('w2', 'Two');
    server.workspaces.setRole('w2', otherId, 'member');
    const patch = (token, body) => call(server, 'PATCH', '/api/v1/workspaces/w2', { token, body });
    assert.equal((await patch(other, { name: 'Mine' })).json.error.code, 'FORBIDDEN');
    assert.equal((await patch(owner, { name: 'Renamed' })).status, 200);
    assert.equal((await patch(owner, { linkPreviews: false })).status, 200);
    assert.equal((await patch(owner, { linkPreviews: 'no' })).status, 400);
    assert.equal(server.state.workspaces.find((w) => w.id === 'w2').linkPreviews, false);
    assert.equal((await list(other)).find((w) => w.id === 'w2').name, 'Renamed');
  });

  it('deletes for the owner and the typed name only', async () => {
    await create('w3', 'Three');
    server.workspaces.setRole('w3', otherId, 'admin');
    const remove = (token, confirmName) => call(server, 'DELETE', '/api/v1/workspaces/w3', { token, body: { confirmName } });
    for (const [token, name, code] of [
      [other, 'Three', 'FORBIDDEN'],
      [owner, 'three', 'NAME_MISMATCH'],
      [owner, undefined, 'NAME_MISMATCH'],
    ]) {
      assert.equal((await remove(token, name)).json.error.code, code);
    }
    assert.equal((await remove(owner, 'Three')).status, 200);
    assert.equal((await list(owner)).some((w) => w.id === 'w3'), false);
  });

  it('hands ownership on from the owner only, to a member only', async () => {
    await create('w4', 'Four');
    const transfer = (token, userId) => call(server, 'POST', '/api/v1/workspaces/w4/transfer', { token, body: { userId } });
    assert.equal((await transfer(owner, otherId)).status, 404);
    server.workspaces.setRole('w4', otherId, 'member');
    const members = (await call(server, 'GET', '/api/v1/workspaces/w4/members', { token: other })).json;
    assert.deepEqual(members.map((m) => [m.email, m.role]), [['owner@example.test', 'owner'], ['other@example.test', 'member']]);
    assert.equal((await transfer(other, otherId)).json.error.code, 'FORBIDDEN');
    assert.equal((await transfer(owner, otherId)).status, 200);
    assert.equal((await list(owner)).find((w) => w.id === 'w4').role, 'admin');
    assert.equal((await list(other)).find((w) => w.id === 'w4').role, 'owner');
    assert.equal((await transfer(owner, otherId)).json.error.code, 'FORBIDDEN');
  });
});
