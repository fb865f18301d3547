import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { call, signUp } from './client.mjs';
import { makeTestCa, startTestServer } from './index.mjs';

const ca = makeTestCa();
const tokenOf = (link) => link.slice(link.lastIndexOf('/') + 1);

describe('members and invites', () => {
  let server;
  let owner;
  let now = 1_000_000;
  const as = (token) => ({
    get: (path) => call(server, 'GET', path, { token }),
    post: (path, body) => call(server, 'POST', path, { token, body }),
    patch: (path, body) => call(server, 'PATCH', path, { token, body }),
    del: (path) => call(server, 'DELETE', path, { token }),
  });
  const ws = '/api/v1/workspaces/w1';

  before(async () => {
    server = await startTestServer({ ca, now: () => now });
    owner = as((await signUp(server, 'owner@example.test')).token);
  });
  after(() => server.close());
  beforeEach(() => {
    const ownerId = server.state.users[0].id;
    server.state.workspaces.splice(0, Infinity, { id: 'w1', name: 'Team', ownerId, members: [{ userId: ownerId, role: 'owner' }], createdAt: '', files: [] });
    server.state.invites.length = 0;
    server.state.info.email = true;
    server.outbox.length = 0;
  });

  async function invite(emails, role = 'member') {
    const res = await owner.post(ws + '/invites', { emails, role });
    assert.equal(res.status, 200);
    return res.json;
  }

  it('makes a link per address, e-mails it, and lists it as pending', async () => {
    const [result] = await invite([' Ann@Example.test ']);
    assert.equal(result.email, 'ann@example.test');
    assert.equal(result.emailed, true);
    assert.match(result.link, /\/invite\/[\w-]{20,}$/);
    assert.deepEqual(server.outbox.at(-1), { to: 'ann@example.test', subject: 'You are invited', link: result.link });
    const pending = (await owner.get(ws + '/invites')).json;
    assert.deepEqual(pending.map((p) => [p.email, p.role, p.inviterName]), [['ann@example.test', 'member', 'owner']]);
    assert.equal(Date.parse(pending[0].expiresAt), now + 7 * 24 * 3600 * 1000);
  });

  it('sends no mail when e-mail is off', async () => {
    server.state.info.email = false;
    const [result] = await invite(['b@example.test']);
    assert.equal(result.emailed, false);
    assert.equal(server.outbox.length, 0);
  });

  it('refuses addresses per row and whole requests by their shape', async () => {
    server.state.inviteRateLimited.add('late@example.test');
    const rows = await invite(['owner@example.test', 'late@example.test']);
    assert.deepEqual(rows[0], { email: 'owner@example.test', error: { code: 'ALREADY_MEMBER' } });
    assert.equal(rows[1].emailed, false);
    const many = Array.from({ length: 21 }, (_, i) => `p${i}@example.test`);
    assert.equal((await owner.post(ws + '/invites', { emails: many, role: 'member' })).status, 400);
    assert.equal((await owner.post(ws + '/invites', { emails: ['x@example.test'], role: 'owner' })).json.error.code, 'INVALID_ROLE');
  });

  it('renewing voids the old link; revoking ends the new one', async () => {
    const [first] = await invite(['c@example.test']);
    const id = (await owner.get(ws + '/invites')).json[0].id;
    const renewed = (await owner.post(`${ws}/invites/${id}/renew`)).json;
    assert.notEqual(renewed.link, first.link);
    assert.equal((await call(server, 'GET', '/api/v1/invites/' + tokenOf(first.link))).status, 404);
    assert.equal((await call(server, 'GET', '/api/v1/invites/' + tokenOf(renewed.link))).status, 200);
    assert.equal((await owner.del(`${ws}/invites/${id}`)).status, 200);
    assert.equal((await call(server, 'GET', '/api/v1/invites/' + tokenOf(renewed.link))).status, 404);
  });

  it('a link expires after 7 days', async () => {
    const [result] = await invite(['d@example.test']);
    const week = 7 * 24 * 3600 * 1000;
    now += week - 1;
    assert.equal((await call(server, 'GET', '/api/v1/invites/' + tokenOf(result.link))).status, 200);
    now += 1;
    assert.equal((await call(server, 'GET', '/api/v1/invites/' + tokenOf(result.link))).status, 404);
    now -= week;
  });

  it('looks up, then joins only the invited address', async () => {
    const [result] = await invite(['eve@example.test'], 'viewer');
    const token = tokenOf(result.link);
    const lookup = (await call(server, 'GET', '/api/v1/invites/' + token)).json;
    assert.deepEqual(lookup, { inviterName: 'owner', workspaceName: 'Team', role: 'viewer', email: 'eve@example.test', hasAccount: false });
    const other = as((await signUp(server, 'mallory@example.test')).token);
    assert.equal((await other.post(`/api/v1/invites/${token}/accept`)).json.error.code, 'EMAIL_MISMATCH');
    const eve = as((await signUp(server, 'Eve@example.test')).token);
    assert.deepEqual((await eve.post(`/api/v1/invites/${token}/accept`)).json, { workspaceId: 'w1' });
    assert.equal((await eve.post(`/api/v1/invites/${token}/accept`)).status, 404);
    const members = (await eve.get(ws + '/members')).json;
    assert.deepEqual(members.map((m) => [m.email, m.role]), [['owner@example.test', 'owner'], ['eve@example.test', 'viewer']]);
  });

  it('signs up through an invite, with the codes of each refusal', async () => {
    const [result] = await invite(['new@example.test']);
    const token = tokenOf(result.link);
    const signUpVia = (body) => call(server, 'POST', `/api/v1/invites/${token}/sign-up`, { body });
    assert.equal((await signUpVia({ name: 'N', password: 'short' })).json.error.code, 'PASSWORD_TOO_SHORT');
    server.state.memberLimit = server.state.users.length;
    assert.equal((await signUpVia({ name: 'N', password: 'long-enough-pw' })).json.error.code, 'MEMBER_LIMIT');
    server.state.memberLimit = Infinity;
    const done = await signUpVia({ name: ' New ', password: 'long-enough-pw' });
    assert.deepEqual(done.json, { workspaceId: 'w1', verificationRequired: false });
    assert.ok(done.headers['set-auth-token']);
    assert.equal(server.state.users.at(-1).name, 'New');
    const [again] = await invite(['owner2@example.test']);
    await signUp(server, 'owner2@example.test');
    const exists = await call(server, 'POST', `/api/v1/invites/${tokenOf(again.link)}/sign-up`, { body: { name: 'O', password: 'long-enough-pw' } });
    assert.equal(exists.json.error.code, 'ACCOUNT_EXISTS');
  });

  it('managers change roles and remove; the owner stays; members leave', async () => {
    const [result] = await invite(['fay@example.test']);
    const fay = as((await signUp(server, 'fay@example.test')).token);
    await fay.post(`/api/v1/invites/${tokenOf(result.link)}/accept`);
    const fayId = server.state.users.find((u) => u.email === 'fay@example.test').id;
    const ownerId = server.state.users[0].id;
    assert.equal((await fay.patch(`${ws}/members/${ownerId}`, { role: 'viewer' })).json.error.code, 'FORBIDDEN');
    assert.equal((await fay.post(ws + '/invites', { emails: ['z@example.test'], role: 'member' })).json.error.code, 'FORBIDDEN');
    assert.equal((await owner.patch(`${ws}/members/${ownerId}`, { role: 'admin' })).json.error.code, 'CANNOT_CHANGE_OWNER');
    assert.equal((await owner.patch(`${ws}/members/${fayId}`, { role: 'admin' })).status, 200);
    assert.equal((await fay.del(`${ws}/members/${ownerId}`)).json.error.code, 'CANNOT_CHANGE_OWNER');
    assert.equal((await owner.del(`${ws}/members/${ownerId}`)).json.error.code, 'OWNER_REQUIRED');
    assert.equal((await fay.del(`${ws}/members/${fayId}`)).status, 200);
    assert.equal((await fay.get(ws + '/members')).status, 403);
  });
});
