// Uploading a workspace that lived only on this device, in the real host: without a server address "Sync this
// workspace…" connects one first; after signing in, the upload asked for is offered and goes to the server.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { makeTestCa, startTestServer } from '../server/index.mjs';
import { freshProfile, sharedDisplayAndKeyring, startHost, waitFor } from './harness.mjs';

const shared = sharedDisplayAndKeyring('norvane-sharing-', { before, after });
const ca = makeTestCa();
const PASSWORD = 'long-enough-pw';

const path = (host) => host.eval('return location.pathname');

/** Clicks the first element of the kind with exactly this text, once it is there and enabled. */
function press(host, text, selector = 'button') {
  return waitFor(
    () =>
      host
        .eval(`const el = [...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.textContent.trim() === ${JSON.stringify(text)});
          if (!el || el.disabled) return false; el.click(); return true;`)
        .catch(() => false),
    { what: text },
  );
}

/** Types into a field as a person would, so React sees it. */
function type(host, selector, value) {
  return waitFor(
    () =>
      host.eval(`const input = document.querySelector(${JSON.stringify(selector)}); if (!input) return false;
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, ${JSON.stringify(value)});
        input.dispatchEvent(new Event('input', { bubbles: true })); return true;`),
    { what: selector },
  );
}

const textShown = (host, text) => host.eval(`return document.body.textContent.includes(${JSON.stringify(text)})`);

describe('uploading a local workspace from the host', () => {
  it('connects a server from "Sync this workspace…", then offers the upload after signing in and uploads', async () => {
    const server = await startTestServer({ ca });
    server.state.users.push({ id: 'admin', name: 'Ada', email: 'ada@example.test', password: PASSWORD, google: null, emailVerified: true, role: 'admin' });
    const profile = freshProfile();
    const env = { ...shared.display.env, DBUS_SESSION_BUS_ADDRESS: shared.keyring.address, NORVANE_TEST_TRUST_CERT: server.certFile };
    const host = await startHost({ profile, env });
    try {
      await host.ready();
      await waitFor(async () => (await path(host)) === '/setup', { what: 'the setup screen' });
      await press(host, 'Create workspace');
      await waitFor(async () => (await path(host)).startsWith('/w/'), { what: 'the new workspace' });
      const id = (await path(host)).split('/')[2];

      // The workspace menu: no server yet, so the dialog connects one.
      await waitFor(() => host.eval(`const b = document.querySelector('[aria-label="Switch workspace"]'); if (!b) return false;
        b.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, pointerType: 'mouse' })); return true;`), { what: 'the workspace menu' });
      await press(host, 'Sync this workspace…', '[role="menuitem"]');
      await waitFor(() => textShown(host, 'Sync “My Notes”'), { what: 'the connect-server dialog' });
      await type(host, '#server-address', server.url);
      await press(host, 'Connect');
      await waitFor(async () => (await path(host)) === '/sign-in', { what: 'the sign-in screen' });

      await type(host, 'input[name="email"]', 'ada@example.test');
      await type(host, 'input[name="password"]', PASSWORD);
      await press(host, 'Sign in');
      await waitFor(() => textShown(host, 'Upload to self-hosted server?'), { what: 'the pending upload offered' });
      await press(host, 'Upload');
      await waitFor(() => server.state.workspaces.some((w) => w.id === id), { what: 'the workspace on the server' });
      assert.equal(server.state.workspaces.find((w) => w.id === id).ownerId, 'admin');
    } finally {
      await host.stop();
      await server.close();
      profile.remove();
    }
  });
});
