import assert from 'node:assert/strict';
import { webcrypto } from 'node:crypto';
import { after, before, beforeEach, describe, it } from 'node:test';
import { call, signUp } from './client.mjs';
import { makeTestCa, startTestServer } from './index.mjs';

const ca = makeTestCa();

async function publicKeyText() {
  const pair = await webcrypto.subtle.generateKey({ name: 'ECDH', namedCurve: 'P-256' }, true, ['deriveBits']);
  return Buffer.from(await webcrypto.subtle.exportKey('spki', pair.publicKey)).toString('base64');
}

const kdf = { alg: 'PBKDF2-SHA256', iterations: 310000, salt: 'c2FsdHNhbHRzYWx0c2FsdA==' };

describe('workspace keys', () => {
  let server;
  const people = {};
  const path = (rest = '') => '/api/v1/workspaces/w1/e2ee' + rest;
  // Bodies name the caller's own key as the granter's unless a step says otherwise.
  const as = (who, method, rest, body) =>
    call(server, method, path(rest), { token: people[who].token, body: body && method === 'POST' && !('granterPublicKey' in body) ? { ...body, granterPublicKey: people[who].publicKey } : body });
  const view = async (who) => (await as(who, 'GET', '')).json;
  const grant = (who, extra = {}) => ({ userId: people[who].id, publicKey: people[who].publicKey, wrappedKey: 'Zw==', ephemeralPublic: 'ZQ==', ...extra });
  const epoch = (n, grants, extra = {}) => ({ epoch: n, grants, chain: n > 1 ? 'Yw==' : null, roster: 'cg==', ...extra });

  before(async () => {
    server = await startTestServer({ ca, e2ee: true });
    for (const who of ['owner', 'member', 'viewer', 'outsider']) {
      const { token } = await signUp(server, who + '@example.test');
      const id = server.state.users.find((u) => u.email === who + '@example.test').id;
      const publicKey = await publicKeyText();
      await call(server, 'PUT', '/api/v1/e2ee/me', { token, body: { mode: 'create', publicKey, kdf, wrappedByPassphrase: 'cA==', wrappedByRecovery: 'cg==' } });
      people[who] = { token, id, publicKey };
    }
  });
  after(() => server.close());

  beforeEach(() => {
    Object.assign(server.state.workspaceKeys, { mitmGrants: false, anchor: null, mitmWaiting: false, epochConflict: false });
    Object.assign(server.state.workspaceKeys.of('w1'), { currentEpoch: 0, epochs: [], grants: [], admissions: [], anchors: new Map() });
    server.state.workspaces.splice(0, server.state.workspaces.length, {
      id: 'w1', name: 'W', ownerId: people.owner.id, createdAt: '', files: [],
      members: [{ userId: people.owner.id, role: 'owner' }, { userId: people.member.id, role: 'member' }, { userId: people.viewer.id, role: 'viewer' }],
    });
  });

  it('starts empty and answers members only', async () => {
    const first = await view('owner');
    assert.deepEqual(first, { currentEpoch: 0, keyholders: [], keyholderKeys: [], waiting: [], rotationNeeded: false, grants: [], epochs: [], admissions: [], anchor: null, unsealing: [] });
    assert.equal((await as('outsider', 'GET', '')).status, 403);
    assert.equal((await call(server, 'GET', path())).status, 401);
  });

  it('starts epochs only as the current one + 1 from a holder of the current key', async () => {
    const steps = [
      ['viewer', epoch(1, [grant('viewer')]), 403, 'FORBIDDEN'],
      ['owner', epoch(2, [grant('owner')]), 409, 'EPOCH_CONFLICT'],
      ['owner', epoch(1, [grant('outsider')]), 400, 'NOT_A_MEMBER'],
      ['owner', epoch(1, [grant('owner')], { roster: undefined }), 400, 'INVALID_EPOCH'],
      ['owner', epoch(2, [grant('owner')], { epoch: 1, chain: 'Yw==' }), 400, 'INVALID_EPOCH'],
      ['owner', epoch(1, [grant('owner')], { granterPublicKey: people.member.publicKey }), 400, 'KEY_MISMATCH'],
      ['owner', epoch(1, [grant('owner')]), 200],
      ['member', epoch(1, [grant('member')]), 409, 'EPOCH_CONFLICT'],
      ['member', epoch(2, [grant('member')]), 409, 'EPOCH_CONFLICT'],
      ['owner', epoch(2, [grant('owner')], { chain: null }), 400, 'INVALID_EPOCH'],
      ['owner', epoch(2, [grant('owner'), grant('member')]), 200],
    ];
    for (const [who, body, status, code] of steps) {
      const res = await as(who, 'POST', '/epochs', body);
      assert.equal(res.status, status, `${who} epoch ${body.epoch}`);
      if (code) assert.equal(res.json.error.code, code, `${who} epoch ${body.epoch}`);
    }
    const seen = await view('member');
    assert.equal(seen.currentEpoch, 2);
    assert.deepEqual(seen.keyholders, [people.owner.id, people.member.id]);
    assert.deepEqual(seen.keyholderKeys.map((k) => k.id), seen.keyholders);
    assert.equal(seen.keyholderKeys[0].publicKey, people.owner.publicKey);
    assert.deepEqual(seen.grants, [{ epoch: 2, wrappedKey: 'Zw==', ephemeralPublic: 'ZQ==', grantedBy: people.owner.id, granterPublicKey: people.owner.publicKey }]);
    assert.deepEqual(seen.epochs, [{ epoch: 1, roster: 'cg==' }, { epoch: 2, chain: 'Yw==', roster: 'cg==' }]);
    assert.deepEqual(seen.waiting.map((w) => [w.id, w.name]), [[people.viewer.id, 'viewer']]);
  });

  it('adds grants only from a holder of their epoch, counts new ones and keeps admissions', async () => {
    await as('owner', 'POST', '/epochs', epoch(1, [grant('owner')]));
    const body = { grants: [grant('member', { epoch: 1 })], admissions: [{ userId: people.member.id, epoch: 1, record: 'YQ==' }] };
    assert.equal((await as('member', 'POST', '/grants', body)).json.error.code, 'NOT_A_KEYHOLDER');
    assert.equal((await as('owner', 'POST', '/grants', { ...body, grants: [grant('outsider', { epoch: 1 })] })).json.error.code, 'NOT_A_MEMBER');
    assert.equal((await as('owner', 'POST', '/grants', { grants: [grant('member')] })).json.error.code, 'INVALID_GRANTS');
    assert.equal((await as('owner', 'POST', '/grants', { ...body, granterPublicKey: people.member.publicKey })).json.error.code, 'KEY_MISMATCH');
    assert.deepEqual((await as('owner', 'POST', '/grants', body)).json, { added: 1 });
    assert.deepEqual((await as('owner', 'POST', '/grants', body)).json, { added: 0 });
    const seen = await view('member');
    assert.deepEqual(seen.admissions, [{ epoch: 1, userId: people.member.id, record: 'YQ==' }]);
    assert.equal(seen.waiting.length, 1);
    assert.deepEqual(seen.keyholders, [people.owner.id, people.member.id]);
  });

  it('asks for a rotation once a keyholder is removed, until the next epoch', async () => {
    await as('owner', 'POST', '/epochs', epoch(1, [grant('owner'), grant('member')]));
    assert.equal((await view('owner')).rotationNeeded, false);
    server.state.workspaceKeys.removeMember('w1', people.member.id);
    assert.equal((await view('owner')).rotationNeeded, true);
    assert.equal((await as('member', 'GET', '')).status, 403);
    await as('owner', 'POST', '/epochs', epoch(2, [grant('owner')]));
    assert.equal((await view('owner')).rotationNeeded, false);
  });

  it('stores one anchor per person and answers ANCHOR_EXISTS after', async () => {
    assert.equal((await as('owner', 'PUT', '/anchor', { record: 'YW5jaG9y' })).status, 200);
    assert.equal((await as('owner', 'PUT', '/anchor', { record: 'b3RoZXI=' })).json.error.code, 'ANCHOR_EXISTS');
    assert.equal((await as('owner', 'PUT', '/anchor', {})).status, 400);
    assert.equal((await view('owner')).anchor, 'YW5jaG9y');
    assert.equal((await view('member')).anchor, null);
  });

  it('withholds, swaps or spoils the anchor while switched', async () => {
    await as('owner', 'PUT', '/anchor', { record: 'YW5jaG9y' });
    await as('member', 'PUT', '/anchor', { record: 'bWluZQ==' });
    const keys = server.state.workspaceKeys;
    for (const [mode, check] of [
      ['withhold', (anchor) => assert.equal(anchor, null)],
      ['swap', (anchor) => assert.equal(anchor, 'bWluZQ==')],
      ['garbage', (anchor) => assert.equal(Buffer.from(anchor, 'base64').length, 65)],
      [null, (anchor) => assert.equal(anchor, 'YW5jaG9y')],
    ]) {
      keys.anchor = mode;
      check((await view('owner')).anchor);
    }
  });

  it('answers EPOCH_CONFLICT every time while switched', async () => {
    server.state.workspaceKeys.epochConflict = true;
    assert.equal((await as('owner', 'POST', '/epochs', epoch(1, [grant('owner')]))).json.error.code, 'EPOCH_CONFLICT');
  });

  it('re-makes grants with its own key under the real granter while switched, and lists its key for the waiting', async () => {
    await as('owner', 'POST', '/epochs', epoch(1, [grant('owner'), grant('member')]));
    const keys = server.state.workspaceKeys;
    keys.mitmGrants = true;
    keys.mitmWaiting = true;
    const seen = await view('member');
    const [forged] = seen.grants;
    assert.equal(forged.grantedBy, people.owner.id);
    assert.notEqual(forged.granterPublicKey, people.owner.publicKey);
    assert.equal(Buffer.from(forged.wrappedKey, 'base64').length, 61);
    assert.equal(Buffer.from(forged.wrappedKey, 'base64')[0], 2);
    const [waiting] = seen.waiting;
    assert.equal(waiting.publicKey, forged.granterPublicKey);
    assert.equal(waiting.fingerprint, server.state.e2ee.records.get(people.viewer.id).fingerprint);
  });

  it('lists members with their names and roles', async () => {
    const res = await call(server, 'GET', '/api/v1/workspaces/w1/members', { token: people.viewer.token });
    assert.deepEqual(res.json.map((m) => [m.userId, m.name, m.role]), [[people.owner.id, 'owner', 'owner'], [people.member.id, 'member', 'member'], [people.viewer.id, 'viewer', 'viewer']]);
    assert.equal((await call(server, 'GET', '/api/v1/workspaces/w1/members', { token: people.outsider.token })).status, 403);
  });
});
