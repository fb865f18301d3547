import { createHash, randomBytes } from 'node:crypto';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { call, signUp } from './client.mjs';
import { makeTestCa, startTestServer } from './index.mjs';

const ca = makeTestCa();
const start = (options = {}) => startTestServer({ ca, ...options });
const sha = (bytes) => createHash('sha256').update(bytes).digest('hex');
const b64url = (bytes) => Buffer.from(bytes).toString('base64url');

describe('transport', () => {
  let server;
  before(async () => (server = await start({ origins: ['norvane://app', 'https://other.test'] })));
  after(() => server.close());

  for (const [origin, allowed] of [
    ['norvane://app', true],
    ['https://other.test', true],
    ['https://evil.test', false],
    ['null', false],
    [undefined, false],
  ]) {
    it(`answers the preflight of ${origin} ${allowed ? 'with' : 'without'} CORS`, async () => {
      const headers = { 'access-control-request-method': 'PUT', 'access-control-request-headers': 'authorization,x-norvane-sealed' };
      if (origin) headers.origin = origin;
      const res = await call(server, 'OPTIONS', '/api/v1/workspaces/w/blobs/h', { headers });
      assert.equal(res.status, allowed ? 204 : 403);
      assert.equal(res.headers['access-control-allow-origin'], allowed ? origin : undefined);
      if (allowed) {
        assert.match(res.headers['access-control-allow-methods'], /HEAD, PUT, PATCH, DELETE/);
        assert.equal(res.headers['access-control-allow-headers'], 'authorization, content-type, x-norvane-sealed');
      }
      const plain = await call(server, 'GET', '/api/v1/server', { headers: origin ? { origin } : {} });
      assert.equal(plain.headers['access-control-allow-origin'], allowed ? origin : undefined);
      assert.equal(plain.headers['access-control-expose-headers'], allowed ? 'set-auth-token, content-disposition' : undefined);
    });
  }

  it('keeps the default origin list to the desktop page', async () => {
    const own = await start();
    const res = await call(own, 'GET', '/api/v1/server', { headers: { origin: 'norvane://app' } });
    assert.equal(res.headers['access-control-allow-origin'], 'norvane://app');
    await own.close();
  });

  it('logs every request with its origin and authorization', async () => {
    await call(server, 'GET', '/api/v1/server', { headers: { origin: 'norvane://app' }, token: 'abc' });
    const seen = server.requests.at(-1);
    assert.deepEqual([seen.method, seen.path, seen.origin, seen.headers.authorization], ['GET', '/api/v1/server', 'norvane://app', 'Bearer abc']);
  });

  it('answers the health check and the server information as configured', async () => {
    const own = await start({ info: { name: 'Mine', version: '0.0.9' }, health: { status: 503, body: { ok: false } } });
    assert.deepEqual((await call(own, 'GET', '/api/v1/server')).json, { name: 'Mine', version: '0.0.9', signup: 'open', email: true, hasUsers: false });
    assert.equal((await call(own, 'GET', '/api/health')).status, 503);
    await own.close();
  });
});

describe('accounts and sessions', () => {
  let server;
  before(async () => (server = await start()));
  after(() => server.close());

  it('makes the first account the admin and later ones members, and knows them by their token', async () => {
    const admin = await signUp(server, 'admin@example.test');
    const member = await signUp(server, 'member@example.test');
    assert.equal(admin.json.user.role, 'admin');
    assert.equal(member.json.user.role, 'member');
    assert.equal((await call(server, 'GET', '/api/v1/server')).json.hasUsers, true);
    const session = await call(server, 'GET', '/api/v1/auth/get-session', { token: member.token });
    assert.equal(session.json.user.email, 'member@example.test');
    assert.equal((await call(server, 'GET', '/api/v1/auth/get-session')).json, null);
  });

  const refusals = [
    ['a short password', { email: 'x@example.test', password: 'short' }, 400, 'PASSWORD_TOO_SHORT'],
    ['a bad email', { email: 'not-an-email', password: 'long-enough-pw' }, 400, 'INVALID_EMAIL'],
    ['a taken email', { email: 'ADMIN@example.test', password: 'long-enough-pw' }, 422, 'USER_ALREADY_EXISTS'],
  ];
  for (const [name, body, status, code] of refusals) {
    it(`refuses a sign-up with ${name}`, async () => {
      const res = await call(server, 'POST', '/api/v1/auth/sign-up/email', { body: { name: 'x', ...body } });
      assert.deepEqual([res.status, res.json.error.code], [status, code]);
    });
  }

  it('closes sign-up, and the member limit, to everyone but the first account', async () => {
    const closed = await start({ info: { signup: 'closed' } });
    assert.equal((await signUp(closed, 'first@example.test')).status, 200);
    const second = await signUp(closed, 'second@example.test');
    assert.deepEqual([second.status, second.json.error.code], [403, 'SIGNUP_CLOSED']);
    await closed.close();
    const limited = await start({ memberLimit: 1 });
    await signUp(limited, 'first@example.test');
    assert.equal((await signUp(limited, 'second@example.test')).json.error.code, 'MEMBER_LIMIT');
    await limited.close();
  });

  it('signs in, out and everywhere out', async () => {
    const bad = await call(server, 'POST', '/api/v1/auth/sign-in/email', { body: { email: 'admin@example.test', password: 'wrong' } });
    assert.deepEqual([bad.status, bad.json.error.code], [401, 'INVALID_EMAIL_OR_PASSWORD']);
    const good = async () => (await call(server, 'POST', '/api/v1/auth/sign-in/email', { body: { email: 'admin@example.test', password: 'long-enough-pw' } })).headers['set-auth-token'];
    const [one, two] = [await good(), await good()];
    await call(server, 'POST', '/api/v1/auth/sign-out', { token: one, body: {} });
    assert.equal((await call(server, 'GET', '/api/v1/auth/get-session', { token: one })).json, null);
    assert.ok((await call(server, 'GET', '/api/v1/auth/get-session', { token: two })).json);
    await call(server, 'POST', '/api/v1/auth/revoke-sessions', { token: two, body: {} });
    assert.equal((await call(server, 'GET', '/api/v1/auth/get-session', { token: two })).json, null);
  });

  it('mails a reset link to the outbox, and its token works once', async () => {
    await call(server, 'POST', '/api/v1/auth/request-password-reset', { body: { email: 'member@example.test', redirectTo: 'https://app.test/reset-password' } });
    const mail = server.outbox.at(-1);
    assert.equal(mail.to, 'member@example.test');
    assert.equal(new URL(mail.url).searchParams.get('token'), mail.token);
    const reset = (newPassword) => call(server, 'POST', '/api/v1/auth/reset-password', { body: { token: mail.token, newPassword } });
    assert.equal((await reset('short')).json.error.code, 'PASSWORD_TOO_SHORT');
    assert.equal((await reset('a-new-long-password')).status, 200);
    assert.equal((await reset('a-new-long-password')).json.error.code, 'INVALID_TOKEN');
  });

  it('changes a password only with the current one', async () => {
    const { token } = await signUp(server, 'changer@example.test');
    const change = (currentPassword) => call(server, 'POST', '/api/v1/auth/change-password', { token, body: { currentPassword, newPassword: 'another-long-pw', revokeOtherSessions: true } });
    assert.equal((await change('wrong')).json.error.code, 'INVALID_PASSWORD');
    assert.equal((await change('long-enough-pw')).status, 200);
  });

  it('holds back unverified sign-ins while verification is required, and the mailed link verifies', async () => {
    const own = await start();
    own.state.requireVerification = true;
    await signUp(own, 'first@example.test');
    const verifyMail = own.outbox.at(-1);
    const refused = await call(own, 'POST', '/api/v1/auth/sign-in/email', { body: { email: 'first@example.test', password: 'long-enough-pw' } });
    assert.equal(refused.json.error.code, 'EMAIL_NOT_VERIFIED');
    const link = new URL(verifyMail.url);
    assert.equal((await call(own, 'GET', link.pathname + link.search)).status, 302);
    const signed = await call(own, 'POST', '/api/v1/auth/sign-in/email', { body: { email: 'first@example.test', password: 'long-enough-pw' } });
    assert.equal(signed.status, 200);
    await own.close();
  });

  it('answers social sign-in with an address to follow', async () => {
    const res = await call(server, 'POST', '/api/v1/auth/sign-in/social', { body: { provider: 'google', callbackURL: '/', errorCallbackURL: '/sign-in' } });
    assert.equal(res.json.redirect, true);
    assert.ok(res.json.url.startsWith(server.url));
  });
});

describe('app sign-in through the system browser', () => {
  let server;
  before(async () => (server = await start()));
  after(() => server.close());

  function pkce() {
    const verifier = b64url(randomBytes(32));
    return { verifier, challenge: createHash('sha256').update(verifier).digest('base64url') };
  }
  const begin = (query) => call(server, 'GET', '/api/v1/app-auth/google?' + new URLSearchParams(query));
  async function codeFor(challenge) {
    const res = await begin({ challenge, state: 's1', return: 'http://127.0.0.1:45678/callback' });
    assert.equal(res.status, 302);
    const back = new URL(res.headers.location);
    assert.equal(back.searchParams.get('state'), 's1');
    return back.searchParams.get('code');
  }
  const exchange = (code, verifier) => call(server, 'POST', '/api/v1/auth/app-handoff/exchange', { body: { code, verifier } });

  for (const [address, accepted] of [
    ['http://127.0.0.1:45678/callback', true],
    ['http://127.0.0.1:1/callback', true],
    ['https://127.0.0.1:45678/callback', false],
    ['http://localhost:45678/callback', false],
    ['http://127.0.0.1/callback', false],
    ['http://127.0.0.1:45678/callback/', false],
    ['http://127.0.0.1:45678/callback?x=1', false],
    ['http://127.0.0.1:99999/callback', false],
    ['http://127.0.0.1:45678@evil.test/callback', false],
    ['http://evil.test/callback', false],
  ]) {
    it(`${accepted ? 'returns to' : 'refuses'} ${address}`, async () => {
      const res = await begin({ challenge: pkce().challenge, state: 's', return: address });
      assert.equal(res.status, accepted ? 302 : 400);
      if (accepted) assert.ok(res.headers.location.startsWith(address + '?'));
    });
  }

  it('exchanges a code once, for the verifier of its challenge, within its minute', async () => {
    const right = pkce();
    const good = await exchange(await codeFor(right.challenge), right.verifier);
    assert.equal(good.status, 200);
    assert.ok(good.headers['set-auth-token']);
    const session = await call(server, 'GET', '/api/v1/auth/get-session', { token: good.headers['set-auth-token'] });
    assert.equal(session.json.user.email, 'google.user@example.test');

    const reused = await codeFor(right.challenge);
    assert.equal((await exchange(reused, right.verifier)).status, 200);
    const cases = [
      ['a wrong verifier', await codeFor(right.challenge), pkce().verifier],
      ['a reused code', reused, right.verifier],
      ['an unknown code', 'nope', right.verifier],
    ];
    for (const [name, code, verifier] of cases) {
      const res = await exchange(code, verifier);
      assert.deepEqual([name, res.status, res.json.error.code], [name, 400, 'INVALID_CODE']);
    }

    let now = Date.now();
    server.state.now = () => now;
    const late = await codeFor(right.challenge);
    now += 60_001;
    assert.equal((await exchange(late, right.verifier)).json.error.code, 'INVALID_CODE');
    server.state.now = () => Date.now();
  });

  it('goes back with the consent outcome the test chose', async () => {
    server.state.consent.outcome = 'access_denied';
    const res = await begin({ challenge: pkce().challenge, state: 's2', return: 'http://127.0.0.1:5000/callback' });
    const back = new URL(res.headers.location);
    assert.deepEqual([back.searchParams.get('error'), back.searchParams.get('code'), back.searchParams.get('state')], ['access_denied', null, 's2']);
    server.state.consent.outcome = 'allow';
  });
});

describe('account routes', () => {
  let server;
  before(async () => (server = await start()));
  after(() => server.close());

  it('tells the sign-in methods and refuses deletion with the codes the screens know', async () => {
    const only = await signUp(server, 'only@example.test');
    assert.deepEqual((await call(server, 'GET', '/api/v1/account/methods', { token: only.token })).json, { password: true, google: null });
    const remove = (token, body) => call(server, 'DELETE', '/api/v1/account', { token, body });
    assert.equal((await remove(only.token, { password: 'wrong' })).json.error.code, 'INVALID_PASSWORD');
    assert.equal((await remove(only.token, { password: 'long-enough-pw' })).json.error.code, 'LAST_ACCOUNT');

    const other = await signUp(server, 'other@example.test');
    await call(server, 'POST', '/api/v1/workspaces', { token: only.token, body: { id: 'w1', name: 'Shared' } });
    server.state.workspaces[0].members.push({ userId: other.json.user.id, role: 'editor' });
    const transfer = await remove(only.token, { password: 'long-enough-pw' });
    assert.deepEqual([transfer.status, transfer.json.error.code, transfer.json.error.workspaces], [409, 'TRANSFER_FIRST', [{ id: 'w1', name: 'Shared' }]]);
    assert.equal((await remove(other.token, { password: 'long-enough-pw' })).status, 200);
    assert.equal((await call(server, 'GET', '/api/v1/account/methods', { token: other.token })).status, 401);
  });
});

describe('blobs and files', () => {
  let server;
  let owner;
  let stranger;
  before(async () => {
    server = await start({ maxFileBytes: 16 });
    owner = (await signUp(server, 'owner@example.test')).token;
    stranger = (await signUp(server, 'stranger@example.test')).token;
    await call(server, 'POST', '/api/v1/workspaces', { token: owner, body: { id: 'w1', name: 'One' } });
  });
  after(() => server.close());

  const put = (bytes, { hash = sha(bytes), token = owner, type = 'image/png', sealed } = {}) =>
    call(server, 'PUT', `/api/v1/workspaces/w1/blobs/${hash}`, { token, body: bytes, headers: { 'content-type': type, ...(sealed ? { 'x-norvane-sealed': sealed } : {}) } });

  for (const [name, arrange, status, code] of [
    ['a body that is not its hash', () => put(Buffer.from('abc'), { hash: sha(Buffer.from('abd')) }), 400, 'HASH_MISMATCH'],
    ['a body over the limit', () => put(Buffer.alloc(17, 1)), 413, 'TOO_LARGE'],
    ['no session', () => put(Buffer.from('abc'), { token: null }), 401, 'UNAUTHORIZED'],
    ['a stranger', () => put(Buffer.from('abc'), { token: stranger }), 403, 'FORBIDDEN'],
  ]) {
    it(`refuses ${name}`, async () => {
      const res = await arrange();
      assert.deepEqual([res.status, res.json.error.code], [status, code]);
    });
  }

  it('takes images only when told to', async () => {
    server.state.imagesOnly = true;
    assert.equal((await put(Buffer.from('text'), { type: 'text/plain' })).status, 415);
    assert.equal((await put(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), { type: 'image/png' })).status, 201);
    server.state.imagesOnly = false;
  });

  it('keeps the sealed header, lists files by cursor and deletes them', async () => {
    const bytes = Buffer.from('sealed-bytes');
    assert.equal((await put(bytes, { sealed: 'v1', type: 'application/octet-stream' })).status, 201);
    const got = await call(server, 'GET', `/api/v1/workspaces/w1/blobs/${sha(bytes)}`, { token: owner });
    assert.deepEqual([got.raw.toString(), got.headers['x-norvane-sealed']], ['sealed-bytes', 'v1']);
    for (const text of ['a', 'b', 'c']) await put(Buffer.from(text));
    const names = [];
    let cursor = null;
    do {
      const page = await call(server, 'GET', `/api/v1/workspaces/w1/files?limit=2${cursor ? '&cursor=' + cursor : ''}`, { token: owner });
      names.push(...page.json.files.map((f) => f.hash));
      cursor = page.json.nextCursor;
    } while (cursor);
    assert.equal(names.length, new Set(names).size);
    assert.ok(names.includes(sha(bytes)));
    assert.equal((await call(server, 'DELETE', `/api/v1/workspaces/w1/files/${sha(bytes)}`, { token: owner })).status, 200);
    assert.equal((await call(server, 'GET', `/api/v1/workspaces/w1/blobs/${sha(bytes)}`, { token: owner })).status, 404);
  });
});

describe('fault switches', () => {
  let server;
  before(async () => (server = await start()));
  after(() => server.close());
  const info = () => call(server, 'GET', '/api/v1/server', { headers: { origin: 'norvane://app' } });

  it('answer a chosen status and code n times, then let the route answer', async () => {
    server.faults.add({ method: 'GET', path: '/api/v1/server', status: 503, code: 'DOWN', times: 2 });
    const answers = [await info(), await info(), await info()];
    assert.deepEqual(answers.map((r) => r.status), [503, 503, 200]);
    assert.equal(answers[0].json.error.code, 'DOWN');
  });

  it('match the method and a path pattern', async () => {
    server.faults.add({ method: 'POST', path: /^\/api\/v1\/auth\//, status: 429, code: 'RATE_LIMITED' });
    assert.equal((await info()).status, 200);
    assert.equal((await call(server, 'POST', '/api/v1/auth/sign-out', { body: {} })).status, 429);
  });

  it('hold an answer back', async () => {
    server.faults.add({ path: '/api/v1/server', delayMs: 300 });
    const started = Date.now();
    assert.equal((await info()).status, 200);
    assert.ok(Date.now() - started >= 290);
  });

  it('cut the connection', async () => {
    server.faults.add({ path: '/api/v1/server', reset: true });
    await assert.rejects(info(), /socket hang up|ECONNRESET/);
    assert.equal((await info()).status, 200);
  });

  it('spoil the bytes, lengthen the body, or drop a header of the real answer', async () => {
    const real = await info();
    server.faults.add({ path: '/api/v1/server', wrongBytes: true });
    const wrong = await info();
    assert.equal(wrong.raw.length, real.raw.length);
    assert.notDeepEqual(wrong.raw, real.raw);
    server.faults.add({ path: '/api/v1/server', overlong: 1000 });
    const long = await info();
    assert.equal(long.raw.length, real.raw.length + 1000);
    server.faults.add({ path: '/api/v1/server', dropHeader: 'access-control-expose-headers' });
    const dropped = await info();
    assert.equal(dropped.headers['access-control-expose-headers'], undefined);
    assert.equal(dropped.headers['access-control-allow-origin'], 'norvane://app');
  });
});

describe('extension points and the browser mode', () => {
  it('serves routes added by a test before its own', async () => {
    const server = await start();
    server.route('GET', '/api/v1/server', (ctx) => ctx.reply(200, { replaced: true }));
    server.route('POST', '/api/v1/sync/ticket', (ctx) => ctx.reply(200, { ticket: 't' }));
    assert.deepEqual((await call(server, 'GET', '/api/v1/server')).json, { replaced: true });
    assert.equal((await call(server, 'POST', '/api/v1/sync/ticket', { body: {} })).json.ticket, 't');
    await server.close();
  });

  it('serves a built folder same-origin, falls back to its index, and sets a secure HttpOnly cookie', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'norvane-static-'));
    writeFileSync(join(dir, 'index.html'), '<!doctype html><title>app</title>');
    writeFileSync(join(dir, 'app.js'), 'console.log(1)');
    const server = await start({ staticDir: dir });
    assert.equal((await call(server, 'GET', '/app.js')).headers['content-type'], 'text/javascript');
    assert.match((await call(server, 'GET', '/w/x/p/y')).raw.toString(), /<title>app/);
    assert.equal((await call(server, 'GET', '/../../etc/passwd')).raw.toString().includes('root:'), false);
    const res = await signUp(server, 'cookie@example.test');
    const cookie = res.headers['set-cookie'][0];
    assert.match(cookie, /Secure/);
    assert.match(cookie, /HttpOnly/);
    const session = await call(server, 'GET', '/api/v1/auth/get-session', { headers: { cookie: cookie.split(';')[0] } });
    assert.equal(session.json.user.email, 'cookie@example.test');
    await server.close();
  });
});

describe('the browser Google consent', () => {
  let server;
  before(async () => (server = await start({ staticDir: mkdtempSync(join(tmpdir(), 'norvane-static-')) })));
  after(() => server.close());

  const consent = async (query) => {
    const answer = await call(server, 'POST', '/api/v1/auth/sign-in/social', { body: { provider: 'google', ...query } });
    return call(server, 'GET', new URL(answer.json.url).pathname + new URL(answer.json.url).search);
  };

  it('signs the Google user in with a cookie and goes back to the callback', async () => {
    server.state.consent.outcome = 'allow';
    const res = await consent({ callbackURL: '/', errorCallbackURL: '/sign-in' });
    assert.equal(res.status, 302);
    assert.equal(res.headers.location, server.url + '/');
    assert.match(String(res.headers['set-cookie']), /^norvane_session=/);
    assert.equal(server.state.users.at(-1).google.email, server.state.consent.email);
  });

  for (const [outcome, setup, error] of [
    ['access_denied', () => {}, 'access_denied'],
    ['allow', () => server.state.users.push({ id: 'p1', name: 'P', email: 'pw@example.test', password: 'long-enough-pw', google: null, emailVerified: true, role: 'member' }), 'account_not_linked'],
  ]) {
    it(`sends ${error} to the error return`, async () => {
      server.state.consent = { outcome, email: 'pw@example.test', name: 'P' };
      setup();
      const res = await consent({ callbackURL: '/', errorCallbackURL: '/sign-in' });
      assert.equal(res.headers.location, server.url + '/sign-in?error=' + error);
      assert.equal(res.headers['set-cookie'], undefined);
    });
  }

  it('serves the loopback success page at /callback', async () => {
    const res = await call(server, 'GET', '/callback?code=a&state=b');
    assert.equal(res.status, 200);
    assert.match(res.raw.toString('utf8'), /history\.replaceState\(null,"","\/callback"\)/);
  });
});
