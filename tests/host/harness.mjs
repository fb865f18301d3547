// Starts the real norvane on a fresh profile and drives it through its test hook (a unix socket the host connects
// to; one JSON line per request and answer), or a build without hooks through the page probe (tests/host/probe/),
// which speaks the same lines. Needs DISPLAY (each test file starts Xvfb and openbox).
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, '../..');
export const hostBinary = process.env.NORVANE_BIN ?? join(repoRoot, 'build/src/norvane');
/** The build a person runs (scripts/build-run.sh): no test hook, so tests reach its page through the page probe. */
export const runBinary = process.env.NORVANE_RUN_BIN ?? join(repoRoot, 'build-run/src/norvane');
const pageProbe = process.env.NORVANE_PAGE_PROBE ?? join(repoRoot, 'build/tests/host/libnorvane_page_probe.so');

/** A profile folder with its own XDG data, config and cache homes. */
export function freshProfile() {
  const root = mkdtempSync(join(tmpdir(), 'norvane-host-'));
  const dirs = { root, data: join(root, 'data'), config: join(root, 'config'), cache: join(root, 'cache') };
  for (const dir of [dirs.data, dirs.config, dirs.cache]) mkdirSync(dir, { recursive: true });
  return {
    ...dirs,
    env: { XDG_DATA_HOME: dirs.data, XDG_CONFIG_HOME: dirs.config, XDG_CACHE_HOME: dirs.cache },
    // The webview's helper processes may still be writing their caches for a moment after the host ended.
    remove: () => {
      const deadline = Date.now() + 15000;
      for (;;) {
        try {
          return rmSync(root, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
        } catch (error) {
          if (Date.now() > deadline) throw error;
        }
      }
    },
  };
}

/**
 * Makes a recording program the default handler for https: and mailto: in the profile's own XDG folders; returns a
 * function that reads back every address it was given, in order. With `browser` ({caFile, mode, waitForGo}) the
 * handler is the fake system browser of fake-browser/browser.mjs, which also follows the address; the returned
 * function then carries `control(changes)`, `go()`, `results()` and `page()` to steer and read it.
 */
export function installRecordingOpener(profile, { browser } = {}) {
  const record = join(profile.root, 'opened.txt');
  const script = join(profile.root, 'record.sh');
  if (browser) {
    writeFileSync(join(profile.root, 'browser.json'), JSON.stringify(browser));
    writeFileSync(script, `#!/bin/sh\nexec '${process.execPath}' '${join(here, 'fake-browser', 'browser.mjs')}' '${profile.root}' "$1"\n`);
  } else {
    writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`);
  }
  chmodSync(script, 0o755);
  mkdirSync(join(profile.data, 'applications'), { recursive: true });
  writeFileSync(join(profile.data, 'applications', 'norvane-recorder.desktop'),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${script} %u\nNoDisplay=true\n` +
    'MimeType=x-scheme-handler/https;x-scheme-handler/mailto;\n');
  writeFileSync(join(profile.config, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/https=norvane-recorder.desktop\nx-scheme-handler/mailto=norvane-recorder.desktop\n');
  const opened = () => (existsSync(record) ? readFileSync(record, 'utf8').split('\n').filter(Boolean) : []);
  if (!browser) return opened;
  const file = (name) => join(profile.root, name);
  return Object.assign(opened, {
    control(changes) {
      const current = JSON.parse(readFileSync(file('browser.json'), 'utf8'));
      writeFileSync(file('browser.json'), JSON.stringify({ ...current, ...changes }));
      rmSync(file('go'), { force: true });
      rmSync(file('results.jsonl'), { force: true });
      rmSync(file('page.html'), { force: true });
    },
    go: () => writeFileSync(file('go'), ''),
    results: () => (existsSync(file('results.jsonl')) ? readFileSync(file('results.jsonl'), 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line)) : []),
    page: () => (existsSync(file('page.html')) ? readFileSync(file('page.html'), 'utf8') : null),
  });
}

export async function waitFor(check, { timeout = 30000, interval = 50, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, interval));
  }
}

/** Minimises the window, asking again while it is not: a window manager under load may drop an iconify that arrives
 * as it maps the window, and asking again is harmless. */
export async function minimise(host) {
  await host.request('minimize');
  await waitFor(async () => {
    if ((await host.state()).minimized) return true;
    await host.request('minimize');
    return false;
  }, { what: 'minimised', interval: 500 });
}

/** The page screen's editor, as a script expression. */
export const PAGE_EDITOR = `document.querySelector('[data-screen="page"] .page-editor')`;

/** Script that focuses the page screen's editor (as \`root\`) with the caret at the end of the page. */
export const CARET_AT_END = `
  const root = ${PAGE_EDITOR};
  root.focus();
  const range = document.createRange();
  range.selectNodeContents(root);
  range.collapse(false);
  getSelection().removeAllRanges();
  getSelection().addRange(range);`;

/** Creates a workspace on the setup screen and waits for its welcome page in the editor. */
export async function openWelcomePage(host) {
  await host.ready();
  await waitFor(async () => (await host.eval(`return !!document.querySelector('[data-screen="setup"]')`)), { what: 'the setup screen', timeout: 60000 });
  await host.eval(`[...document.querySelectorAll('button')].find((b) => b.textContent === 'Create workspace').click(); return true;`);
  await waitFor(() => host.eval(`return !!${PAGE_EDITOR}`), { what: 'the welcome page', timeout: 60000 });
}

/** First-use hints would open over whatever a test is doing; a test of a hint clears the flag itself. */
export const HINTS_OFF_SCRIPT = "try { localStorage.setItem('qb:hints-off', '1'); } catch {}\n";

/**
 * Starts the host. Resolves once it has connected to the hook socket (its window is built by then).
 * profile: from freshProfile(), shared between starts to test what survives a restart.
 * probe: drive the program through the page probe (a GTK module GTK loads itself) instead of the test hook, for a
 * build without hooks; only eval and state (pageLoaded) are answered then.
 */
export async function startHost({ profile, env = {}, args = [], hook = true, probe = false, binary = hostBinary } = {}) {
  if (!existsSync(binary)) throw new Error(`${binary} is missing; run scripts/build.sh first`);
  if (probe && !existsSync(pageProbe)) throw new Error(`${pageProbe} is missing; run scripts/build.sh first`);
  const listening = hook || probe;
  const socketPath = join(profile.root, `hook-${process.pid}-${Math.random().toString(36).slice(2)}.sock`);
  let connection = null;
  let buffer = '';
  const pending = new Map();
  let nextId = 1;
  const server = createServer((socket) => {
    connection = socket;
    buffer = '';
    socket.setEncoding('utf8');
    // A restarted program connects anew; requests still waiting on the old connection fail.
    const dropped = () => {
      if (connection === socket) connection = null;
      for (const reply of pending.values()) reply({ ok: false, error: 'the hook connection closed' });
      pending.clear();
    };
    socket.on('error', dropped);
    socket.on('close', dropped);
    socket.on('data', (chunk) => {
      buffer += chunk;
      let newline;
      while ((newline = buffer.indexOf('\n')) >= 0) {
        const line = buffer.slice(0, newline);
        buffer = buffer.slice(newline + 1);
        const message = JSON.parse(line);
        pending.get(message.id)?.(message);
        pending.delete(message.id);
      }
    });
  });
  if (listening) await new Promise((r) => server.listen(socketPath, r));

  const spawnedAt = Date.now();
  const connectVia = probe ? { GTK_MODULES: pageProbe, NORVANE_PROBE_SOCKET: socketPath } : hook ? { NORVANE_TEST_SOCKET: socketPath } : {};
  const child = spawn(binary, args, {
    env: { ...process.env, ...profile.env, ...connectVia, ...env, NORVANE_TEST_INIT_SCRIPT: HINTS_OFF_SCRIPT + (env.NORVANE_TEST_INIT_SCRIPT ?? '') },
    stdio: ['ignore', 'pipe', 'pipe'],
    // Its own process group, so the webview's helper processes end with it.
    detached: true,
  });
  const killGroup = () => {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      // already gone
    }
  };
  let stderr = '';
  let stdout = '';
  child.stderr.on('data', (d) => (stderr += d));
  child.stdout.on('data', (d) => (stdout += d));
  const exited = new Promise((r) => child.on('exit', (code, signal) => r({ code, signal, at: Date.now() })));
  let exit = null;
  exited.then((e) => {
    exit = e;
    killGroup();
    for (const reply of pending.values()) reply({ ok: false, error: 'the host exited' });
    pending.clear();
    server.close();
  });

  const host = {
    child,
    spawnedAt,
    exited,
    get exit() {
      return exit;
    },
    get stderr() {
      return stderr;
    },
    get stdout() {
      return stdout;
    },
    request(op, fields = {}) {
      if (!connection) return Promise.reject(new Error('the host is not connected'));
      const id = nextId++;
      return new Promise((resolvePromise, reject) => {
        pending.set(id, (message) => (message.ok ? resolvePromise(message.value) : reject(new Error(message.error))));
        connection.write(JSON.stringify({ id, op, ...fields }) + '\n');
      });
    },
    /** Runs an async function body in the page and answers its JSON result. */
    eval(script) {
      return host.request('eval', { script });
    },
    state() {
      return host.request('state');
    },
    /** Waits until the page has loaded. */
    async ready() {
      await waitFor(async () => (await host.state()).pageLoaded, { what: 'the page to load' });
      await waitFor(() => host.eval('return document.readyState === "complete"'), { what: 'the page to load' });
    },
    /**
     * Replaces the application by a document of our origin that runs no script of its own (a 404 answer), so a
     * test decides alone how the page answers events.
     */
    async bare() {
      // The application shows the window first; a close needs a window on screen, as for a person.
      await waitFor(async () => (await host.state()).visible, { what: 'the window to show' });
      await host.eval(`location.href = '/assets/bare-test-document'; return true`);
      await waitFor(() => host.eval('return location.pathname === "/assets/bare-test-document" && document.readyState === "complete"'),
        { what: 'the bare document' });
    },
    /** Ends the host if it still runs, and waits for it. */
    async stop() {
      if (!exit) killGroup();
      await exited;
    },
  };
  if (listening) {
    await waitFor(() => connection || exit, { timeout: 60000, what: 'the host to connect' });
    if (!connection) throw new Error(`the host ended before connecting (${JSON.stringify(exit)}): ${stderr}`);
  }
  return host;
}

// Defines window.__storeCall(op, args): a follower's call over the tab channel, which the page's owner tab runs on
// its data worker and answers. Like the store client, it posts the request again every 250 ms until answered (the
// owner answers repeats from its cache), so a request made before the store is open is not lost.
export const STORE_CHANNEL = `
if (!window.__storeCall) {
  const channel = new BroadcastChannel('quillbranch:db-rpc');
  let next = 0;
  window.__storeCall = (op, args) => new Promise((resolve, reject) => {
    const id = 'store-call:' + (++next);
    const post = () => channel.postMessage({ t: 'req', id, op, args });
    const resend = setInterval(post, 250);
    const giveUp = setTimeout(() => finish(() => reject(new Error(op + ' got no answer'))), 20000);
    const finish = (settle) => {
      clearInterval(resend);
      clearTimeout(giveUp);
      channel.removeEventListener('message', onMessage);
      settle();
    };
    const onMessage = (event) => {
      if (event.data?.t !== 'res' || event.data.id !== id) return;
      finish(() => ('error' in event.data ? reject(new Error(event.data.error)) : resolve(event.data.result)));
    };
    channel.addEventListener('message', onMessage);
    post();
  });
}
return true;`;

/** Script prelude for eval: the bridge as the page has it is not importable, so tests speak the wire form. */
export const BRIDGE = `
const ipc = window.__norvaneIpc ?? (window.__norvaneIpc = { event() {}, channel() {} });
if (!ipc.__test) {
  const pageEvent = ipc.event.bind(ipc), pageChannel = ipc.channel.bind(ipc);
  ipc.__test = { handlers: new Map(), channels: new Map() };
  ipc.event = (name, payload, ids) => { pageEvent(name, payload, ids);
    for (const id of ids) ipc.__test.handlers.get(id)?.({ event: name, payload }); };
  ipc.channel = (id, index, message) => { pageChannel(id, index, message); ipc.__test.channels.get(id)?.(index, message); };
}
const testIpc = ipc.__test;
async function call(name, args = {}, raw, headers = {}) {
  const init = { method: 'POST', headers: { ...headers } };
  if (raw !== undefined) { init.headers['Content-Type'] = 'application/octet-stream'; init.body = raw; }
  else { init.headers['Content-Type'] = 'application/json'; init.body = typeof args === 'string' ? args : JSON.stringify(args); }
  const response = await fetch('ipc://localhost/' + encodeURIComponent(name), init);
  const type = response.headers.get('Content-Type') || '';
  if (!response.ok) return { error: await response.text(), status: response.status };
  if (type.startsWith('application/json')) return { value: await response.json() };
  return { raw: new Uint8Array(await response.arrayBuffer()) };
}
`;

/** A private X display with openbox (iconify and focus need a window manager), so test files can run side by side. */
export async function startDisplay() {
  const { openSync, readFileSync } = await import('node:fs');
  const dir = mkdtempSync(join(tmpdir(), 'norvane-display-'));
  const fdFile = join(dir, 'display');
  const fd = openSync(fdFile, 'w');
  const xvfb = spawn('Xvfb', ['-displayfd', String(3), '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', fd],
  });
  const number = await waitFor(() => readFileSync(fdFile, 'utf8').trim(), { timeout: 30000, what: 'Xvfb' });
  const display = `:${number}`;
  const openbox = spawn('openbox', [], { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' });
  // openbox takes the screen within a moment; windows shown before it would be placed without a manager.
  await new Promise((r) => setTimeout(r, 300));
  return {
    display,
    env: { DISPLAY: display, NO_AT_BRIDGE: '1' },
    stop() {
      openbox.kill();
      xvfb.kill();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/**
 * A private session bus with an unlocked gnome-keyring whose files live under root. With a display, services the bus
 * starts (the keyring's unlock prompt) show their windows there.
 */
export async function startKeyring(root, display = {}) {
  mkdirSync(join(root, 'keyring-home'), { recursive: true });
  const env = {
    ...process.env,
    ...display,
    HOME: join(root, 'keyring-home'),
    XDG_DATA_HOME: join(root, 'keyring-home', 'data'),
    XDG_RUNTIME_DIR: join(root, 'keyring-home', 'run'),
  };
  mkdirSync(env.XDG_RUNTIME_DIR, { recursive: true, mode: 0o700 });
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  let address = '';
  bus.stdout.setEncoding('utf8');
  bus.stdout.on('data', (d) => (address += d));
  await waitFor(() => address.includes('\n'), { timeout: 10000, what: 'the session bus' });
  env.DBUS_SESSION_BUS_ADDRESS = address.trim();
  const unlock = spawnSync('gnome-keyring-daemon', ['--unlock', '--components=secrets'], {
    env,
    input: 'test-password',
    timeout: 20000,
  });
  if (unlock.status !== 0) throw new Error(`gnome-keyring-daemon: ${unlock.stderr}`);
  return { address: env.DBUS_SESSION_BUS_ADDRESS, env, stop: () => bus.kill('SIGTERM') };
}

/**
 * A display and an unlocked keyring shared by a test file's tests, started in its `before` and gone in its `after`
 * (the file's own node:test hooks, passed in). The returned record holds `display` and `keyring` once started.
 */
export function sharedDisplayAndKeyring(prefix, { before, after }) {
  const shared = { display: null, keyring: null, root: null };
  before(async () => {
    shared.root = mkdtempSync(join(tmpdir(), prefix));
    shared.display = await startDisplay();
    shared.keyring = await startKeyring(shared.root);
  });
  after(() => {
    shared.keyring?.stop();
    shared.display?.stop();
    if (shared.root) rmSync(shared.root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  });
  return shared;
}
