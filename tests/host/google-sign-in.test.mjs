// Google sign-in in the real host: connected to the loopback test server from the setup screen, the page opens the
// server's app sign-in in a fake system browser, which follows it back to the host's loopback listener. The token
// ends in a real keyring; a declined consent, a cancel and a stray request on the listener are each seen to do no
// harm.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { connect } from 'node:net';
import { join } from 'node:path';
import { makeTestCa, startTestServer } from '../server/index.mjs';
import { freshProfile, installRecordingOpener, minimise, repoRoot, sharedDisplayAndKeyring, startHost, waitFor } from './harness.mjs';

const SUCCESS_PAGE = JSON.parse(readFileSync(join(repoRoot, 'tests/vectors/oauth-result-page.json'), 'utf8')).successPage;

const shared = sharedDisplayAndKeyring('norvane-google-', { before, after });
const ca = makeTestCa();

const path = (host) => host.eval('return location.pathname');

/** Presses the page's button with exactly this text, once it is there and enabled. */
function press(host, text, what = text) {
  return waitFor(
    () =>
      host
        .eval(`const b = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)});
          if (!b || b.disabled) return false; b.click(); return true;`)
        .catch(() => false),
    { what },
  );
}

const buttonShown = (host, text) =>
  host.eval(`return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === ${JSON.stringify(text)})`);
const alerts = (host) => host.eval(`return [...document.querySelectorAll('[role="alert"]')].map((a) => a.textContent).join(' | ')`);

/** Types into the setup screen's address field as a person would, so React sees it. */
function typeAddress(host, address) {
  return host.eval(`const input = document.getElementById('server-address'); if (!input) return false;
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, ${JSON.stringify(address)});
    input.dispatchEvent(new Event('input', { bubbles: true })); return true;`);
}

function keyringToken() {
  const found = spawnSync('secret-tool', ['lookup', 'service', 'com.norvane', 'user', 'session-token'], { env: shared.keyring.env, encoding: 'utf8' });
  return found.stdout.trim() || null;
}

const loopbackPort = (opened) => Number(new URL(new URL(opened).searchParams.get('return')).port);

function refuses(port) {
  return new Promise((resolve) => {
    const socket = connect(port, '127.0.0.1');
    socket.on('connect', () => (socket.destroy(), resolve(false)));
    socket.on('error', () => resolve(true));
  });
}

describe('Google sign-in through the system browser', () => {
  it('cancels, declines quietly, turns a stray callback away and signs in with the real one', async () => {
    const server = await startTestServer({ ca, info: { auth: { google: true } } });
    server.state.users.push({ id: 'admin', name: 'Admin', email: 'admin@example.test', password: 'long-enough-pw', google: null, emailVerified: true, role: 'admin' });
    const profile = freshProfile();
    const browser = installRecordingOpener(profile, { browser: { caFile: ca.caFile, mode: 'hold' } });
    const env = { ...shared.display.env, DBUS_SESSION_BUS_ADDRESS: shared.keyring.address, NORVANE_TEST_TRUST_CERT: server.certFile };
    const host = await startHost({ profile, env });
    try {
      await host.ready();
      // Connected from the page: the setup screen's form, as a person without a server sees it.
      await waitFor(async () => (await path(host)) === '/setup', { what: 'the setup screen' });
      await waitFor(() => typeAddress(host, server.url), { what: 'the server address field' });
      await press(host, 'Connect');
      await waitFor(async () => (await path(host)) === '/sign-in', { what: 'the sign-in screen of the connected server' });

      // Cancel: the listener goes, its port refuses.
      await press(host, 'Continue with Google');
      await waitFor(() => browser().length === 1, { what: 'the browser to open' });
      const held = browser()[0];
      assert.equal(new URL(held).origin, server.url);
      assert.equal(new URL(held).pathname, '/api/v1/app-auth/google');
      await press(host, 'Cancel');
      await waitFor(() => refuses(loopbackPort(held)), { what: 'the cancelled listener to close' });
      await waitFor(() => buttonShown(host, 'Continue with Google'), { what: 'the button back' });

      // Declined at the consent: the listener shows its failure page, the application shows nothing.
      browser.control({ mode: 'follow' });
      server.state.consent.outcome = 'access_denied';
      await press(host, 'Continue with Google');
      await waitFor(() => browser.page(), { what: 'the declined callback' });
      assert.match(browser.page(), /Sign-in didn't finish/);
      await waitFor(() => buttonShown(host, 'Continue with Google'), { what: 'the button after declining' });
      assert.equal(await alerts(host), '');
      assert.equal(keyringToken(), null);

      // A stray callback first, then the real one, while the window is minimised.
      browser.control({ mode: 'wrong-state', waitForGo: true });
      server.state.consent.outcome = 'allow';
      await press(host, 'Continue with Google');
      await waitFor(() => browser().length === 3, { what: 'the third browser start' });
      await minimise(host);
      browser.go();
      await waitFor(() => browser.page(), { what: 'the real callback' });
      assert.equal(browser.results()[0].step, 'wrong-state');
      assert.equal(browser.results()[0].status, 404);
      assert.equal(browser.page(), SUCCESS_PAGE);

      const token = await waitFor(() => keyringToken(), { what: 'the token in the keyring' });
      assert.equal(server.state.sessions.has(token), true);
      const signedIn = server.state.users.find((u) => u.id === server.state.sessions.get(token).userId);
      assert.equal(signedIn.email, server.state.consent.email);
      await waitFor(async () => {
        const state = await host.state();
        return state.focused && !state.minimized;
      }, { what: 'window main brought forward and focused' });
      // Signed in, the application goes to "/", whose start sends this new account on to create a workspace.
      await waitFor(async () => (await path(host)) === '/setup', { what: 'the start of the signed-in user' });
      assert.equal(await host.eval(`return [...document.querySelectorAll('p')].some((p) => p.textContent.startsWith('Connected to self-hosted server'))`), true);
    } finally {
      await host.stop();
      await server.close();
      profile.remove();
    }
  });
});
