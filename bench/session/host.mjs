// The same read inside the real host (a test build): each call reads the token from the keyring through
// token_get, as the connection does, then fetches with the bearer; beside a bare fetch with a fixed header.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startTestServer } from '../../tests/server/index.mjs';
import { freshProfile, startDisplay, startHost, startKeyring } from '../../tests/host/harness.mjs';

const CALLS = Number(process.env.BENCH_CALLS ?? 2000);
const server = await startTestServer();
const root = mkdtempSync(join(tmpdir(), 'norvane-bench-session-'));
const display = await startDisplay();
const keyring = await startKeyring(root);
const profile = freshProfile();
const host = await startHost({ profile, env: { ...display.env, DBUS_SESSION_BUS_ADDRESS: keyring.address, NORVANE_TEST_TRUST_CERT: server.certFile } });
try {
  await host.ready();
  const result = await host.eval(`
    const url = ${JSON.stringify(server.url + '/api/v1/server')};
    const ipc = (name, args) => fetch('ipc://localhost/' + name, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(args ?? {}) }).then((r) => r.json());
    await ipc('token_set', { token: 'bench-token' });
    const api = async () => {
      const token = await ipc('token_get');
      const headers = { accept: 'application/json' };
      if (token) headers.authorization = 'Bearer ' + token;
      const response = await fetch(url, { headers, credentials: 'omit' });
      if (!response.ok) throw new Error('status ' + response.status);
      return response.json();
    };
    const bare = async () => (await fetch(url, { headers: { accept: 'application/json', authorization: 'Bearer fixed' }, credentials: 'omit' })).json();
    for (let i = 0; i < 50; i++) { await api(); await bare(); }
    const out = { api: [], bare: [], apiWall: 0, bareWall: 0 };
    for (let i = 0; i < ${CALLS}; i++) {
      let t = performance.now(); await api(); const a = performance.now() - t;
      t = performance.now(); await bare(); const b = performance.now() - t;
      out.api.push(a); out.bare.push(b); out.apiWall += a; out.bareWall += b;
    }
    return out;`);
  const { summary } = await import('../support/web.mjs');
  console.log(JSON.stringify({ api: summary(result.api), bare: summary(result.bare), apiRate: CALLS / (result.apiWall / 1000), bareRate: CALLS / (result.bareWall / 1000) }));
} finally {
  await host.stop();
  profile.remove();
  keyring.stop();
  display.stop();
  await server.close();
  rmSync(root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
}
