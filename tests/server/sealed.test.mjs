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

describe('sealing and unsealing documents', () => {
  let server;
  let owner;
  let viewer;
  before(async () => {
    server = await startTestServer({ ca });
    owner = (await signUp(server, 'owner@example.test')).token;
    viewer = (await signUp(server, 'viewer@example.test')).token;
    const [a, b] = server.state.users;
    server.state.workspaces.push({ id: 'w1', name: 'W', ownerId: a.id, members: [{ userId: a.id, role: 'owner' }, { userId: b.id, role: 'viewer' }], createdAt: '', files: [] });
  });
  after(() => server.close());

  const post = (route, docs, token = owner) => call(server, 'POST', `/api/v1/workspaces/w1/e2ee/${route}`, { body: { docs }, token });

  it('seals pages and databases, deleting their plain copies and keeping the outer ones', async () => {
    server.sync.change('ws:w1:page:p1', edit('plain words of p1'));
    server.sync.change('ws:w1:epage:p1', edit('sealed bytes'));
    const answer = await post('seal', [{ id: 'p1', kind: 'page' }, { id: 'd1', kind: 'db' }]);
    assert.equal(answer.status, 200);
    assert.deepEqual(answer.json, { sealed: ['p1', 'd1'] });
    assert.equal(server.sync.state('ws:w1:page:p1'), null);
    assert.notEqual(server.sync.state('ws:w1:epage:p1'), null);
    assert.deepEqual([...server.state.sync.sealed].sort(), ['ws:w1:db:d1', 'ws:w1:page:p1']);
    assert.deepEqual(server.sealed.scan(['plain words of p1']).map((place) => place.where), []);
  });

  for (const [label, docs, token, status, code] of [
    ['a viewer', [{ id: 'p2', kind: 'page' }], 'viewer', 403, 'FORBIDDEN'],
    ['a folder', [{ id: 'f1', kind: 'folder' }], 'owner', 400, 'INVALID_DOCS'],
    ['no documents', [], 'owner', 400, 'INVALID_DOCS'],
    ['501 documents', Array.from({ length: 501 }, (_, i) => ({ id: 'x' + i, kind: 'page' })), 'owner', 400, 'TOO_MANY'],
  ]) {
    it(`refuses to seal for ${label}`, async () => {
      const answer = await post('seal', docs, token === 'owner' ? owner : viewer);
      assert.equal(answer.status, status);
      assert.equal(answer.json.error.code, code);
    });
  }

  it('starts a decryption only for sealed documents, then finishes it', async () => {
    const refused = await post('unseal/start', [{ id: 'p1' }, { id: 'never' }]);
    assert.equal(refused.status, 409);
    assert.equal(refused.json.error.code, 'NOT_SEALED');
    assert.ok(server.state.sync.sealed.has('ws:w1:page:p1'), 'a refused batch changes nothing');

    const started = await post('unseal/start', [{ id: 'p1' }]);
    assert.deepEqual(started.json, { unsealing: ['p1'] });
    assert.ok(!server.state.sync.sealed.has('ws:w1:page:p1'));
    assert.deepEqual(server.sealed.unsealing(), ['p1']);
    // Started again (a retry) it is still unsealing, not refused.
    assert.equal((await post('unseal/start', [{ id: 'p1' }])).status, 200);

    const finished = await post('unseal/finish', [{ id: 'p1' }]);
    assert.deepEqual(finished.json, { unsealed: ['p1'] });
    assert.deepEqual(server.sealed.unsealing(), []);
    assert.equal((await post('unseal/start', [{ id: 'p1' }])).json.error.code, 'NOT_SEALED');
  });

  it('scans held documents, blobs, records and what arrived after a mark', async () => {
    server.sync.change('ws:w1:page:scan', edit('held-needle'));
    server.state.blobs.set('w1/abc', { hash: 'abc', bytes: Buffer.from('blob-needle'), type: 'text/plain', sealed: null, size: 11 });
    const mark = server.sealed.mark();
    await call(server, 'POST', '/api/v1/workspaces/w1/e2ee/seal', { body: { docs: [{ id: 'body-needle', kind: 'page' }] }, token: owner });
    const found = server.sealed.scan(['held-needle', 'blob-needle', 'body-needle'], { since: mark }).map((place) => place.where);
    assert.ok(found.includes('doc ws:w1:page:scan'));
    assert.ok(found.includes('blob w1/abc'));
    assert.ok(found.includes('request /api/v1/workspaces/w1/e2ee/seal'));
    // The sealed id is a record now too.
    assert.ok(found.includes('records'));
    assert.deepEqual(server.sealed.scan(['body-needle'], { since: server.sealed.mark() }).filter((p) => p.where.startsWith('request')), []);
  });
});
