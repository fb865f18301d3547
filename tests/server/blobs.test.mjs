import { createHash } from 'node:crypto';
import { request } from 'node:https';
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { call, signUp } from './client.mjs';
import { makeTestCa, startTestServer } from './index.mjs';

const ca = makeTestCa();
const sha = (bytes) => createHash('sha256').update(bytes).digest('hex');
const PNG = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3]);
const HTML = Buffer.from('<!doctype html><script>alert(1)</script>');

/** A PUT whose body goes out in chunks without a Content-Length, or with the one given. */
function streamPut(server, path, chunks, { token, length } = {}) {
  const headers = { authorization: 'Bearer ' + token, 'content-type': 'application/octet-stream' };
  if (length !== undefined) headers['content-length'] = String(length);
  return new Promise((resolve, reject) => {
    const req = request(server.url + path, { method: 'PUT', headers, ca: server.ca.caCert, agent: false }, (res) => {
      const got = [];
      res.on('data', (c) => got.push(c));
      res.on('end', () => resolve({ status: res.statusCode, json: JSON.parse(Buffer.concat(got).toString() || 'null') }));
    });
    req.on('error', reject);
    for (const chunk of chunks) req.write(chunk);
    req.end();
  });
}

/** Reads a GET up to `stopAt` bytes, then drops the connection. */
function readSome(server, path, token, stopAt) {
  return new Promise((resolve, reject) => {
    const req = request(server.url + path, { headers: { authorization: 'Bearer ' + token }, ca: server.ca.caCert, agent: false }, (res) => {
      let size = 0;
      res.on('data', (c) => {
        size += c.length;
        if (size >= stopAt) {
          req.destroy();
          resolve({ headers: res.headers, size });
        }
      });
      res.on('end', () => resolve({ headers: res.headers, size }));
    });
    req.on('error', (e) => (e.code === 'ECONNRESET' ? undefined : reject(e)));
    req.end();
  });
}

describe('blob routes', () => {
  let server;
  let owner;
  let viewer;
  const path = (bytes, id = 'w1') => `/api/v1/workspaces/${id}/blobs/${sha(bytes)}`;
  const put = (bytes, { token = owner, type = 'application/octet-stream', headers = {} } = {}) =>
    call(server, 'PUT', path(bytes), { token, body: bytes, headers: { 'content-type': type, ...headers } });

  before(async () => {
    server = await startTestServer({ ca, maxFileBytes: 64 });
    owner = (await signUp(server, 'owner@example.test')).token;
    const second = await signUp(server, 'viewer@example.test');
    viewer = second.token;
    await call(server, 'POST', '/api/v1/workspaces', { token: owner, body: { id: 'w1', name: 'One' } });
    const userId = server.state.users.find((u) => u.email === 'viewer@example.test').id;
    server.state.workspaces[0].members.push({ userId, role: 'viewer' });
  });
  after(() => server.close());
  beforeEach(() => {
    server.faults.clear();
    server.state.blobs.clear();
    server.state.workspaces[0].files.length = 0;
    Object.assign(server.state, { imagesOnly: false, quotaBytes: Infinity, maxFileBytes: 64 });
  });

  it('stores a blob and answers GET and HEAD with its stored type', async () => {
    assert.equal((await put(PNG, { type: 'image/png' })).status, 201);
    assert.equal((await put(PNG, { type: 'image/png' })).status, 200);
    const got = await call(server, 'GET', path(PNG), { token: owner });
    assert.deepEqual([got.status, got.headers['content-type'], got.raw.equals(PNG)], [200, 'image/png', true]);
    const head = await call(server, 'HEAD', path(PNG), { token: owner });
    assert.deepEqual([head.status, head.raw.length, head.headers['content-length']], [200, 0, String(PNG.length)]);
    assert.equal((await call(server, 'HEAD', path(HTML), { token: owner })).status, 404);
    assert.equal(server.state.workspaces[0].files.length, 1);
  });

  for (const [name, arrange, status, code] of [
    ['a viewer', () => put(PNG, { token: viewer }), 403, 'FORBIDDEN'],
    ['a body that is not its hash', () => call(server, 'PUT', path(HTML), { token: owner, body: PNG }), 400, 'HASH_MISMATCH'],
    ['a declared size over the limit, unread', () => streamPut(server, path(PNG), [PNG], { token: owner, length: 65 }), 413, 'TOO_LARGE'],
    ['an undeclared size over the limit, counted while reading', () => streamPut(server, path(Buffer.alloc(80)), [Buffer.alloc(40), Buffer.alloc(40)], { token: owner }), 413, 'TOO_LARGE'],
    ['HTML declared as a picture on an images-only server', () => ((server.state.imagesOnly = true), put(HTML, { type: 'image/png' })), 415, 'UNSUPPORTED_TYPE'],
    ['a blob past the quota', () => ((server.state.quotaBytes = 20), put(Buffer.alloc(30, 7))), 507, 'QUOTA_EXCEEDED'],
    ['an upload altered on the way', () => (server.faults.add({ method: 'PUT', path: path(PNG), alterBody: true }), put(PNG)), 400, 'HASH_MISMATCH'],
  ]) {
    it(`refuses ${name} and keeps nothing`, async () => {
      const res = await arrange();
      assert.deepEqual([res.status, res.json.error.code], [status, code]);
      assert.equal(server.state.blobs.size, 0);
    });
  }

  it('takes a chunked upload within the limit, and on an images-only server pictures and sealed blobs', async () => {
    const bytes = Buffer.alloc(60, 3);
    assert.equal((await streamPut(server, path(bytes), [bytes.subarray(0, 30), bytes.subarray(30)], { token: owner })).status, 201);
    server.state.imagesOnly = true;
    assert.equal((await put(PNG, { type: 'application/octet-stream' })).status, 201);
    assert.equal((await put(HTML, { headers: { 'x-norvane-sealed': '1' } })).status, 201);
    assert.equal(server.state.blobs.size, 3);
  });

  describe('download switches', () => {
    beforeEach(async () => {
      server.state.maxFileBytes = 1024;
      await put(HTML, { type: 'text/html' });
    });

    it('answer with a given type', async () => {
      server.faults.add({ method: 'GET', path: path(HTML), type: 'image/png' });
      assert.equal((await call(server, 'GET', path(HTML), { token: owner })).headers['content-type'], 'image/png');
    });

    it('answer with a false Content-Length, or none', async () => {
      server.faults.add({ method: 'GET', path: path(HTML), contentLength: 52428865 });
      const partial = await readSome(server, path(HTML), owner, HTML.length);
      assert.deepEqual([partial.headers['content-length'], partial.size], ['52428865', HTML.length]);
      server.faults.add({ method: 'GET', path: path(HTML), contentLength: null });
      const chunked = await call(server, 'GET', path(HTML), { token: owner });
      assert.deepEqual([chunked.headers['content-length'], chunked.headers['transfer-encoding'], chunked.raw.equals(HTML)], [undefined, 'chunked', true]);
    });

    it('stream an endless body until the client goes away', async () => {
      server.faults.add({ method: 'GET', path: path(HTML), endless: true });
      const got = await readSome(server, path(HTML), owner, 4 * 1048576);
      assert.equal(got.headers['content-length'], undefined);
      assert.ok(got.size >= 4 * 1048576);
      // The server is still answering others.
      assert.equal((await call(server, 'GET', path(HTML), { token: owner })).status, 200);
    });
  });
});
