import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { call, signUp } from './client.mjs';
import { makeTestCa, startTestServer } from './index.mjs';

const ca = makeTestCa();
const body = (mode, publicKey = 'UEsx', extra = {}) => ({ mode, publicKey, kdf: { alg: 'PBKDF2-SHA256', iterations: 310000, salt: 'c2FsdHNhbHRzYWx0c2FsdA==' }, wrappedByPassphrase: 'cA==', wrappedByRecovery: 'cg==', ...extra });

describe('the account key record', () => {
  let server;
  let token;
  before(async () => {
    server = await startTestServer({ ca, e2ee: true });
    token = (await signUp(server, 'keys@example.test')).token;
  });
  after(() => server.close());

  it('offers encryption in the server information when asked', async () => {
    assert.deepEqual((await call(server, 'GET', '/api/v1/server')).json.features, { e2ee: true });
    const plain = await startTestServer({ ca });
    assert.equal((await call(plain, 'GET', '/api/v1/server')).json.features, undefined);
    await plain.close();
  });

  it('answers each mode by what is stored, and keeps one record per user', async () => {
    const steps = [
      ['GET', undefined, 404, 'NO_KEY'],
      ['PUT', body('rewrap'), 404, 'NO_KEY'],
      ['PUT', body('reset'), 404, 'NO_KEY'],
      ['PUT', body('create'), 200],
      ['PUT', body('create', 'UEsy'), 409, 'KEY_EXISTS'],
      ['PUT', body('rewrap', 'UEsy'), 409, 'KEY_MISMATCH'],
      ['PUT', body('rewrap', 'UEsx', { wrappedByPassphrase: 'cDI=' }), 200],
      ['PUT', body('reset', 'UEsz'), 200],
      ['PUT', body('rewrap', 'UEsx'), 409, 'KEY_MISMATCH'],
      ['PUT', { mode: 'create' }, 400, 'INVALID_KEY'],
      ['PUT', body('replace'), 400, 'INVALID_MODE'],
    ];
    for (const [method, sent, status, code] of steps) {
      const res = await call(server, method, '/api/v1/e2ee/me', { token, body: sent });
      assert.equal(res.status, status, `${method} ${sent?.mode}`);
      if (code) assert.equal(res.json.error.code, code, `${method} ${sent?.mode}`);
    }
    const stored = (await call(server, 'GET', '/api/v1/e2ee/me', { token })).json;
    const { mode: _mode, ...sent } = body('reset', 'UEsz');
    assert.deepEqual(stored, { ...sent, fingerprint: 'fa1e2aa71723a84895e64c0e11c3abe8666c7ce4' });
    const other = (await signUp(server, 'other@example.test')).token;
    assert.equal((await call(server, 'GET', '/api/v1/e2ee/me', { token: other })).status, 404);
  });

  it('lists a wrong fingerprint while switched', async () => {
    server.state.e2ee.wrongFingerprint = true;
    assert.equal((await call(server, 'GET', '/api/v1/e2ee/me', { token })).json.fingerprint, 'f'.repeat(40));
    server.state.e2ee.wrongFingerprint = false;
  });

  it('refuses both calls without a session', async () => {
    for (const method of ['GET', 'PUT']) assert.equal((await call(server, method, '/api/v1/e2ee/me', { body: method === 'PUT' ? body('create') : undefined })).status, 401);
  });
});
