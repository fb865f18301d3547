// The encryption core and the device key store inside the real host (WebKitGTK): the golden values, the key store
// on the webview's IndexedDB, and an account set up against the TLS test server whose kept key still opens a
// grant made for it after a restart.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { makeTestCa, startTestServer } from '../server/index.mjs';
import { signUp } from '../server/client.mjs';
import { freshProfile, repoRoot, startDisplay, startHost } from './harness.mjs';

const vectors = readFileSync(join(repoRoot, 'tests/vectors/e2ee-core.json'), 'utf8');
let display, root, probeScript;
const ca = makeTestCa();

before(async () => {
  root = mkdtempSync(join(tmpdir(), 'norvane-e2ee-'));
  const out = join(root, 'e2ee-probe.js');
  execFileSync(join(repoRoot, 'web/node_modules/.bin/rolldown'), ['e2e/host-bundles/e2ee.ts', '--format', 'iife', '-o', out], { cwd: join(repoRoot, 'web'), stdio: 'ignore' });
  probeScript = readFileSync(out, 'utf8');
  display = await startDisplay();
});
after(() => {
  display?.stop();
  rmSync(root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
});

async function started(profile, env) {
  const host = await startHost({ profile, env: { ...display.env, ...env } });
  await host.ready();
  await host.eval(`${probeScript}; return true`);
  return host;
}

const probe = (host, call) => host.eval(`return await window.e2eeProbe.${call}`);

describe('encryption in the host', () => {
  it('gives the golden values and keeps keys on the webview\'s IndexedDB as in Chromium', async () => {
    const profile = freshProfile();
    const host = await started(profile, {});
    try {
      assert.deepEqual(await probe(host, `golden(${vectors})`), []);
      assert.deepEqual(await probe(host, 'deviceStoreCases()'), []);
    } finally {
      await host.stop();
      profile.remove();
    }
  });

  it('sets up an account, and after a restart its kept key still opens a grant made for it', async () => {
    const server = await startTestServer({ ca, e2ee: true });
    const { token } = await signUp(server, 'host-keys@example.test');
    const userId = server.state.users.at(-1).id;
    const profile = freshProfile();
    const env = { NORVANE_TEST_TRUST_CERT: server.certFile };
    const args = (...values) => values.map((v) => JSON.stringify(v)).join(', ');
    let host = await started(profile, env);
    try {
      const recoveryKey = await probe(host, `setup(${args(server.url, token, userId, 'a host passphrase')})`);
      assert.match(recoveryKey, /^ZQRK-/);
      assert.equal(server.state.e2ee.records.get(userId).kdf.iterations, 310000);
      const grant = await probe(host, `makeGrant(${args(userId)})`);
      await host.stop();

      host = await started(profile, env);
      assert.deepEqual(await probe(host, `kept(${args(server.url, token, userId)})`), { found: true, extractable: false, matches: true });
      assert.equal(await probe(host, `openGrant(${args(userId, grant)})`), grant.raw);
    } finally {
      await host.stop();
      profile.remove();
      await server.close();
    }
  });

  it('as a member\'s device, accepts the grant an owner made after approving it, and still holds the key after a restart', async () => {
    const server = await startTestServer({ ca, e2ee: true });
    const owner = await signUp(server, 'host-owner@example.test');
    const ownerId = server.state.users.at(-1).id;
    const member = await signUp(server, 'host-member@example.test');
    const memberId = server.state.users.at(-1).id;
    server.state.workspaces.push({ id: 'ws-keys', name: 'Shared', ownerId, createdAt: '', files: [], members: [{ userId: ownerId, role: 'owner' }, { userId: memberId, role: 'member' }] });
    const profile = freshProfile();
    const env = { NORVANE_TEST_TRUST_CERT: server.certFile };
    const args = (...values) => values.map((v) => JSON.stringify(v)).join(', ');
    let host = await started(profile, env);
    try {
      await probe(host, `setup(${args(server.url, member.token, memberId, 'a host passphrase')})`);
      assert.equal(await probe(host, `ownerApproves(${args(server.url, owner.token, ownerId, 'ws-keys')})`), 1);
      assert.deepEqual(await probe(host, `syncKeys(${args(server.url, member.token, memberId, 'ws-keys')})`), { added: 1, unverified: [], held: [1] });
      await host.stop();

      host = await started(profile, env);
      assert.deepEqual(await probe(host, `heldEpochs(${args(memberId, 'ws-keys')})`), { epochs: [1], extractable: [false] });
      assert.deepEqual(await probe(host, `syncKeys(${args(server.url, member.token, memberId, 'ws-keys')})`), { added: 0, unverified: [], held: [1] });
      assert.ok(server.state.workspaceKeys.of('ws-keys').anchors.has(memberId));
    } finally {
      await host.stop();
      profile.remove();
      await server.close();
    }
  });
});
