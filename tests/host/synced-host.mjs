// The real host signed in to the TLS test server with its first workspace synced: signs up through the page, makes
// the workspace, registers it on the server and links it through the store's tab channel, then reloads.
import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { makeTestCa, startTestServer } from '../server/index.mjs';
import { BRIDGE, HINTS_OFF_SCRIPT, repoRoot, startDisplay, startKeyring, waitFor } from './harness.mjs';

export const STATUS = `return document.querySelector('[data-sync-status]')?.textContent ?? null`;
export const EDITOR = `return document.querySelector('[data-screen="page"] .page-editor')?.textContent ?? null`;

export async function keepSidebarOpen(host) {
  await waitFor(async () => (await host.eval(`return document.querySelector('[data-sidebar-mode]')?.getAttribute('data-sidebar-mode') ?? null`)) !== null,
    { what: 'the shell', timeout: 60000 });
  await host.eval(`
    if (document.querySelector('[data-sidebar-mode]').getAttribute('data-sidebar-mode') !== 'docked')
      document.querySelector('button[aria-label="Keep sidebar open"]')?.click();
    return true;`);
}

/** Links the host's workspace to the account through the store's tab channel, as another tab of the page would. */
export const linkInHost = (workspaceId, userId) => `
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
export function withSteps(host) {
  const eval_ = (script) => host.eval(script).catch((error) => {
    throw new Error(`${error.message} in: ${script.trim().slice(0, 160)}`);
  });
  return { ...host, eval: eval_, ready: () => host.ready(), stop: () => host.stop() };
}

/** Reloads the host's page and waits for its editor. */
export async function reloadHost(host) {
  await host.eval(`window.__oldPage = true; setTimeout(() => location.reload(), 0); return true`);
  await waitFor(async () => (await host.eval(`return window.__oldPage ? null : (${EDITOR.slice(7)})`).catch(() => null)) !== null,
    { what: 'the page after the reload', timeout: 60000 });
}

/** The server refuses the sync socket and drops the open ones; waits for the host to read offline. */
export async function cutSync(host, server) {
  server.state.sync.refuse = true;
  server.sync.dropSockets();
  await waitFor(async () => (await host.eval(STATUS)) === 'Offline: changes are saved on this device', { what: 'the host to read offline', timeout: 60000 });
}

/** Signs the started host up, makes and links its workspace, and waits for "Synced"; its ids and page path. */
export async function syncFirstWorkspace(host, server, credentials) {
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
  await reloadHost(host);
  await keepSidebarOpen(host);
  await waitFor(async () => (await host.eval(STATUS)) === 'Synced', { what: 'the host to read "Synced"', timeout: 60000 });
  return { userId, workspaceId, pagePath };
}

/** Types at the end of the open page as the keyboard would, through the editor's own input handling. */
export const typeInHost = (text) => `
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

/** The browser build with the harness beside it, for the test server to serve Chromium from one origin. */
function browserSite(root) {
  const site = join(root, 'site');
  cpSync(join(repoRoot, 'web/dist-browser'), site, { recursive: true });
  cpSync(join(repoRoot, 'web/dist-harness/assets'), join(site, 'assets'), { recursive: true });
  cpSync(join(repoRoot, 'web/dist-harness/index.html'), join(site, 'harness.html'));
  return site;
}

function launchChromium(ca) {
  const { chromium } = createRequire(join(repoRoot, 'web/package.json'))('playwright-core');
  return chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--ignore-certificate-errors-spki-list=' + ca.spki],
  });
}

/**
 * A Chromium context signed in to the account with the host's workspace linked, through the harness page, which
 * `more(harness)` may use before it closes.
 */
export async function chromiumDevice(browser, server, credentials, { workspaceId, userId }, more = async () => {}) {
  const context = await browser.newContext();
  await context.addInitScript(HINTS_OFF_SCRIPT);
  const harness = await context.newPage();
  await harness.goto(server.url + '/harness.html');
  await harness.waitForFunction(() => document.body.dataset.ready === '1');
  await harness.evaluate(async (body) => {
    const res = await fetch('/api/v1/auth/sign-in/email', { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
    if (!res.ok) throw new Error('sign-in ' + res.status);
  }, credentials);
  await harness.evaluate(({ id, user }) => window.harness.sync.linkWorkspace(id, 'My Notes', user), { id: workspaceId, user: userId });
  await harness.evaluate(() => window.harness.sync.closeStore());
  await more(harness);
  await harness.close();
  return context;
}

/**
 * A test file's world for the host beside Chromium, started in its `before` and gone in its `after` (the file's own
 * node:test hooks): the TLS test server serving the browser build, a display, an unlocked keyring and Chromium.
 * `hostEnv()` is what a host started in it needs.
 */
export function hostBesideChromium(prefix, { before, after }, serverOptions = {}) {
  const world = { root: null, server: null, display: null, keyring: null, browser: null };
  world.hostEnv = () => ({ ...world.display.env, DBUS_SESSION_BUS_ADDRESS: world.keyring.address, NORVANE_TEST_TRUST_CERT: world.server.certFile });
  before(async () => {
    const ca = makeTestCa();
    world.root = mkdtempSync(join(tmpdir(), prefix));
    world.server = await startTestServer({ ca, staticDir: browserSite(world.root), ...serverOptions });
    world.display = await startDisplay();
    world.keyring = await startKeyring(world.root);
    world.browser = await launchChromium(ca);
  });
  after(async () => {
    await world.browser?.close();
    await world.server?.close();
    world.keyring?.stop();
    world.display?.stop();
    if (world.root) rmSync(world.root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  });
  return world;
}
