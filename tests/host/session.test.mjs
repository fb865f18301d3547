// The server connection inside the real host, against the loopback test server over TLS: the test build trusts the
// server's certificate for 127.0.0.1 only through NORVANE_TEST_TRUST_CERT, the page's origin is the host's own,
// and the session token lives in a real keyring.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { makeTestCa, startTestServer } from '../server/index.mjs';
import { BRIDGE, freshProfile, sharedDisplayAndKeyring, startHost, waitFor } from './harness.mjs';

const shared = sharedDisplayAndKeyring('norvane-session-', { before, after });
const ca = makeTestCa();

const path = (host) => host.eval('return location.pathname');
/** Reloads the landing route and waits until the new page (not the old one) has gone where it decided. */
async function reloadTo(host, expected, what) {
  await host.eval(`window.__oldPage = true; setTimeout(() => location.replace('/'), 0); return true`);
  const landed = 'return window.__oldPage ? null : location.pathname';
  await waitFor(async () => (await host.eval(landed).catch(() => null)) === expected, { timeout: 30000, what });
}

describe('the host and a server', () => {
  it('connects over the trusted loopback certificate, keeps the token in the keyring, and finds a restarted server', async () => {
    let server = await startTestServer({ ca });
    const profile = freshProfile();
    const { display, keyring } = shared;
    const env = { ...display.env, DBUS_SESSION_BUS_ADDRESS: keyring.address, NORVANE_TEST_TRUST_CERT: server.certFile };
    const host = await startHost({ profile, env });
    try {
      await host.ready();
      await host.eval(`localStorage.setItem('qb:server-url', ${JSON.stringify(server.url)}); return true`);
      await reloadTo(host, '/setup/admin', 'the admin setup of an empty server');
      const info = server.requests.find((r) => r.path === '/api/v1/server' && r.method === 'GET');
      assert.equal(info.origin, 'norvane://app');

      // A sign-up across origins: the page reads the exposed token header and the keyring keeps it.
      const token = await host.eval(`${BRIDGE}
        const res = await fetch(${JSON.stringify(server.url + '/api/v1/auth/sign-up/email')}, {
          method: 'POST', headers: { 'content-type': 'application/json' }, credentials: 'omit',
          body: JSON.stringify({ name: 'Admin', email: 'admin@example.test', password: 'long-enough-pw' }) });
        const token = res.headers.get('set-auth-token');
        await call('token_set', { token });
        return (await call('token_get')).value;`);
      assert.equal([...server.state.sessions.keys()].includes(token), true);

      // The application reads it from the keyring and sends it only to its server: signed in, it stays local.
      await reloadTo(host, '/setup', 'the local start of a signed-in user');
      const session = server.requests.filter((r) => r.method === 'GET' && r.path === '/api/v1/auth/get-session').at(-1);
      assert.deepEqual([session.origin, session.headers.authorization], ['norvane://app', 'Bearer ' + token]);

      // The server goes away: the start is local; it comes back on its address and the poll finds it.
      const port = server.port;
      await server.close();
      await reloadTo(host, '/setup', 'the local start without a server');
      server = await startTestServer({ ca, port });
      await waitFor(() => server.requests.some((r) => r.path === '/api/v1/server'), { timeout: 40000, what: 'the poll to find the server' });
      assert.equal(await path(host), '/setup');
    } finally {
      await host.stop();
      await server.close();
      profile.remove();
    }
  });
});
