// Access in the real host: a workspace of the signed-in account made a viewer on the server turns read-only, and what
// the viewer types is not in the native store when the host starts again.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { makeTestCa, startTestServer } from '../server/index.mjs';
import { BRIDGE, freshProfile, repoRoot, startDisplay, startHost, startKeyring, waitFor } from './harness.mjs';


let display, keyring, root, server;
const ca = makeTestCa();
const credentials = { email: 'viewer@example.test', password: 'long-enough-pw' };

before(async () => {
  root = mkdtempSync(join(tmpdir(), 'norvane-access-'));
  server = await startTestServer({ ca });
  display = await startDisplay();
  keyring = await startKeyring(root);
});
after(async () => {
  await server?.close();
  keyring?.stop();
  display?.stop();
  rmSync(root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
});

const STATUS = `return document.querySelector('[data-sync-status]')?.textContent ?? null`;
const EDITOR = `return document.querySelector('[data-screen="page"] .page-editor')?.textContent ?? null`;

/** Types at the end of the open page as the keyboard would, through the editor's own input handling. */
const typeInHost = (text) => `
  const root = document.querySelector('[data-screen="page"] .page-editor');
  const editor = root.getAttribute('contenteditable') === 'true' ? root : root.querySelector('[contenteditable="true"]');
  editor.focus();
  const range = document.createRange();
  range.selectNodeContents(editor.lastElementChild ?? editor);
  range.collapse(false);
  const selection = getSelection();
  selection.removeAllRanges();
  selection.addRange(range);
  document.execCommand('insertText', false, ${JSON.stringify(text)});
  return true;`;

async function keepSidebarOpen(host) {
  await waitFor(async () => (await host.eval(`return document.querySelector('[data-sidebar-mode]')?.getAttribute('data-sidebar-mode') ?? null`)) !== null,
    { what: 'the shell', timeout: 60000 });
  await host.eval(`
    if (document.querySelector('[data-sidebar-mode]').getAttribute('data-sidebar-mode') !== 'docked')
      document.querySelector('button[aria-label="Keep sidebar open"]')?.click();
    return true;`);
}

/** Links the host's workspace to the account through the store's tab channel, as another tab of the page would. */
const linkInHost = (workspaceId, userId) => `
  const channel = new BroadcastChannel('quillbranch:db-rpc');
  const call = (op, args) => new Promise((resolve, reject) => {
    const id = 'sync-test:' + Math.random().toString(36).slice(2);
    channel.addEventListener('message', (event) => {
      const m = event.data;
      if (m.t === 'res' && m.id === id) ('error' in m ? reject(new Error(m.error)) : resolve(m.result));
    });
    // Without a store id the request speaks for the origin, as a tab that knows none yet.
    channel.postMessage({ t: 'req', id, op, args });
  });
  const list = await call('getMeta', ['workspaces']);
  const entry = list.find((w) => w.id === ${JSON.stringify(workspaceId)});
  entry.server = true;
  entry.accountId = ${JSON.stringify(userId)};
  await call('setMeta', ['workspaces', list]);
  channel.close();
  return true;`;

/** The host with each failing page script named in its error, so a failure says which step broke. */
function withSteps(host) {
  const eval_ = (script) => host.eval(script).catch((error) => {
    throw new Error(`${error.message} in: ${script.trim().slice(0, 160)}`);
  });
  return { ...host, eval: eval_, ready: () => host.ready(), stop: () => host.stop() };
}

const VIEWER = `return document.querySelectorAll('[title="You can view this workspace"]').length`;

/** Types at the end of the open page if the page lets anything be typed at all. */
const typeIfEditable = (text) => `
  const root = document.querySelector('[data-screen="page"] .page-editor');
  const editor = root.querySelector('[contenteditable="true"]') ?? root;
  editor.focus();
  const range = document.createRange();
  range.selectNodeContents(editor.lastElementChild ?? editor);
  range.collapse(false);
  getSelection().removeAllRanges();
  getSelection().addRange(range);
  document.execCommand('insertText', false, ${JSON.stringify(text)});
  return true;`;

describe('access in the host', () => {
  it("keeps a viewer's typing out of the native store", async () => {
    const profile = freshProfile();
    const env = { ...display.env, DBUS_SESSION_BUS_ADDRESS: keyring.address, NORVANE_TEST_TRUST_CERT: server.certFile };
    let host = await startHost({ profile, env });
    try {
      await host.ready();
      host = withSteps(host);
      await host.eval(`localStorage.setItem('qb:server-url', ${JSON.stringify(server.url)}); return true`);
      const userId = await host.eval(`${BRIDGE}
        const res = await fetch(${JSON.stringify(server.url + '/api/v1/auth/sign-up/email')}, {
          method: 'POST', headers: { 'content-type': 'application/json' }, credentials: 'omit',
          body: JSON.stringify({ name: 'Viewer', ...${JSON.stringify(credentials)} }) });
        await call('token_set', { token: res.headers.get('set-auth-token') });
        return (await res.json()).user.id;`);
      await host.eval(`window.__oldPage = true; setTimeout(() => location.replace('/'), 0); return true`);
      await waitFor(async () => (await host.eval(`return !window.__oldPage && !!document.querySelector('[data-screen="setup"]')`).catch(() => false)) === true,
        { what: 'the setup screen', timeout: 60000 });
      await host.eval(`[...document.querySelectorAll('button')].find((b) => b.textContent === 'Create workspace').click(); return true;`);
      await waitFor(async () => (await host.eval(EDITOR)) !== null, { what: 'the welcome page', timeout: 60000 });
      const workspaceId = (await host.eval('return location.pathname')).split('/')[2];
      await host.eval(`${BRIDGE}
        const token = (await call('token_get')).value;
        const res = await fetch(${JSON.stringify(server.url + '/api/v1/workspaces')}, { method: 'POST', credentials: 'omit',
          headers: { 'content-type': 'application/json', authorization: 'Bearer ' + token },
          body: JSON.stringify({ id: ${JSON.stringify(workspaceId)}, name: 'My Notes' }) });
        return res.status;`);
      await host.eval(linkInHost(workspaceId, userId));
      await host.eval(`window.__oldPage = true; setTimeout(() => location.reload(), 0); return true`);
      await waitFor(async () => (await host.eval(`return window.__oldPage ? null : (${EDITOR.slice(7)})`).catch(() => null)) !== null,
        { what: 'the page after the reload', timeout: 60000 });
      await keepSidebarOpen(host);
      await waitFor(async () => (await host.eval(STATUS)) === 'Synced', { what: 'the host to read "Synced"', timeout: 60000 });
      const before = await host.eval(EDITOR);

      server.workspaces.setRole(workspaceId, userId, 'viewer');
      await waitFor(async () => (await host.eval(VIEWER)) > 0, { what: 'the workspace to turn read-only', timeout: 60000 });
      await host.eval(typeIfEditable(' Typed as a viewer.'));
      await new Promise((resolve) => setTimeout(resolve, 2000));
      await host.stop();

      host = withSteps(await startHost({ profile, env }));
      await host.ready();
      await waitFor(async () => (await host.eval(EDITOR)) !== null, { what: 'the page after the restart', timeout: 60000 });
      await keepSidebarOpen(host);
      await waitFor(async () => (await host.eval(VIEWER)) > 0, { what: 'the restarted host to read the workspace as a viewer', timeout: 60000 });
      assert.equal(await host.eval(EDITOR), before);
    } finally {
      await host.stop();
      profile.remove();
    }
  });
});
