// Document sync between the real host and Chromium, both signed in to one account on the loopback TLS test server
// (which also serves the browser build for Chromium): typing on either side shows on the other; an edit made in the
// host while the server refuses the socket survives a SIGKILL and arrives after a restart with the server back.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { makeTestCa, startTestServer } from '../server/index.mjs';
import { BRIDGE, freshProfile, repoRoot, startDisplay, startHost, startKeyring, waitFor } from './harness.mjs';

const { chromium } = createRequire(join(repoRoot, 'web/package.json'))('playwright-core');

let display, keyring, root, server, browser;
const ca = makeTestCa();
const credentials = { email: 'sync@example.test', password: 'long-enough-pw' };

before(async () => {
  root = mkdtempSync(join(tmpdir(), 'norvane-sync-'));
  const site = join(root, 'site');
  cpSync(join(repoRoot, 'web/dist-browser'), site, { recursive: true });
  cpSync(join(repoRoot, 'web/dist-harness/assets'), join(site, 'assets'), { recursive: true });
  cpSync(join(repoRoot, 'web/dist-harness/index.html'), join(site, 'harness.html'));
  server = await startTestServer({ ca, staticDir: site });
  display = await startDisplay();
  keyring = await startKeyring(root);
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--ignore-certificate-errors-spki-list=' + ca.spki],
  });
});
after(async () => {
  await browser?.close();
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

describe('sync between the host and Chromium', () => {
  it('carries typing both ways, and an offline edit across a SIGKILL once the server is back', async () => {
    const profile = freshProfile();
    const env = { ...display.env, DBUS_SESSION_BUS_ADDRESS: keyring.address, NORVANE_TEST_TRUST_CERT: server.certFile };
    let host = await startHost({ profile, env });
    let context;
    try {
      await host.ready();
      host = withSteps(host);
      await host.eval(`localStorage.setItem('qb:server-url', ${JSON.stringify(server.url)}); return true`);
      const userId = await host.eval(`${BRIDGE}
        const res = await fetch(${JSON.stringify(server.url + '/api/v1/auth/sign-up/email')}, {
          method: 'POST', headers: { 'content-type': 'application/json' }, credentials: 'omit',
          body: JSON.stringify({ name: 'Sync', ...${JSON.stringify(credentials)} }) });
        await call('token_set', { token: res.headers.get('set-auth-token') });
        return (await res.json()).user.id;`);
      await host.eval(`window.__oldPage = true; setTimeout(() => location.replace('/'), 0); return true`);
      await waitFor(async () => (await host.eval(`return !window.__oldPage && !!document.querySelector('[data-screen="setup"]')`).catch(() => false)) === true,
        { what: 'the setup screen', timeout: 60000 });
      await host.eval(`[...document.querySelectorAll('button')].find((b) => b.textContent === 'Create workspace').click(); return true;`);
      await waitFor(async () => (await host.eval(EDITOR)) !== null, { what: 'the welcome page', timeout: 60000 });
      const pagePath = await host.eval('return location.pathname');
      const workspaceId = pagePath.split('/')[2];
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

      context = await browser.newContext();
      const harness = await context.newPage();
      await harness.goto(server.url + '/harness.html');
      await harness.waitForFunction(() => document.body.dataset.ready === '1');
      await harness.evaluate(async (body) => {
        const res = await fetch('/api/v1/auth/sign-in/email', { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
        if (!res.ok) throw new Error('sign-in ' + res.status);
      }, credentials);
      await harness.evaluate(({ id, user }) => window.harness.sync.linkWorkspace(id, 'My Notes', user), { id: workspaceId, user: userId });
      await harness.evaluate(() => window.harness.sync.closeStore());
      await harness.close();
      const page = await context.newPage();
      await page.goto(server.url + '/w/' + workspaceId);
      await page.locator('[role="tree"]').waitFor({ timeout: 60000 });
      await page.goto(server.url + pagePath);
      const editor = page.locator('[data-screen="page"] .page-editor');
      await editor.waitFor({ timeout: 60000 });
      const browserText = () => editor.textContent();

      await host.eval(typeInHost(' Typed in the host.'));
      await waitFor(async () => (await browserText()).includes('Typed in the host.'), { what: 'the host\'s typing in Chromium', timeout: 60000 });
      await editor.click();
      await page.keyboard.press('Control+End');
      await page.keyboard.type(' Typed in Chromium.');
      await waitFor(async () => (await host.eval(EDITOR)).includes('Typed in Chromium.'), { what: 'Chromium\'s typing in the host', timeout: 60000 });

      // The server refuses the socket: the host reads offline, keeps its edit, and is killed outright.
      server.state.sync.refuse = true;
      server.sync.dropSockets();
      await waitFor(async () => (await host.eval(STATUS)) === 'Offline: changes are saved on this device', { what: 'the host to read offline', timeout: 60000 });
      await host.eval(typeInHost(' Written offline.'));
      await new Promise((resolve) => setTimeout(resolve, 2000));
      assert.equal((await browserText()).includes('Written offline.'), false);
      process.kill(-host.child.pid, 'SIGKILL');
      await host.exited;

      server.state.sync.refuse = false;
      host = withSteps(await startHost({ profile, env }));
      await host.ready();
      await waitFor(async () => (await browserText()).includes('Written offline.'), { what: 'the offline edit in Chromium', timeout: 90000 });
      await keepSidebarOpen(host);
      await waitFor(async () => (await host.eval(STATUS)) === 'Synced', { what: 'the restarted host to read "Synced"', timeout: 60000 });
    } finally {
      await context?.close();
      await host.stop();
      profile.remove();
    }
  });
});
