// The token, AI key, drop and save commands through the real webview: the token and the key survive a restart in a
// real keyring (gnome-keyring on a private D-Bus session), an unreachable store still lets the app open, and files
// cross the channel as raw bytes both ways.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync, readFileSync, mkdtempSync, rmSync, openSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { freshProfile, startHost, startKeyring, waitFor } from './harness.mjs';

// Each command here answers in one known form (JSON for the token and save commands, raw bytes for the read), so
// the answer is read in that form: {value} or {raw}, or {error} for a failed call.
const PRELUDE = `
async function send(name, args, raw, headers = {}) {
  const init = { method: 'POST', headers: { ...headers } };
  if (raw !== undefined) { init.headers['Content-Type'] = 'application/octet-stream'; init.body = raw; }
  else { init.headers['Content-Type'] = 'application/json'; init.body = JSON.stringify(args ?? {}); }
  return fetch('ipc://localhost/' + encodeURIComponent(name), init);
}
async function call(name, args, raw, headers) {
  const response = await send(name, args, raw, headers);
  if (!response.ok) return { error: await response.text() };
  return { value: JSON.parse(await response.text()) };
}
async function callRaw(name, args) {
  const response = await send(name, args);
  if (!response.ok) return { error: await response.text() };
  return { raw: new Uint8Array(await response.arrayBuffer()) };
}
`;
// The webview's helper processes may still write caches for a moment after the host is killed.
const removeProfile = (profile) => rmSync(profile.root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });

/** The display to run on: the one given, or a private Xvfb (no window manager is needed here). */
async function ensureDisplay(root) {
  if (process.env.DISPLAY) return { env: {}, stop() {} };
  const fdFile = join(root, 'display');
  const fd = openSync(fdFile, 'w');
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', fd],
  });
  const number = await waitFor(() => readFileSync(fdFile, 'utf8').trim(), { timeout: 30000, what: 'Xvfb' });
  return { env: { DISPLAY: `:${number}`, NO_AT_BRIDGE: '1' }, stop: () => xvfb.kill() };
}

const call = (host, script) => host.eval(PRELUDE + script);

let root, keyring, display;
before(async () => {
  root = mkdtempSync(join(tmpdir(), 'norvane-native-commands-'));
  display = await ensureDisplay(root);
  keyring = await startKeyring(root);
});
after(() => {
  keyring?.stop();
  display?.stop();
  rmSync(root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
});

test('the session token and the AI key are kept in the keyring across a restart, apart, and then forgotten', async () => {
  const profile = freshProfile();
  const env = { ...display.env, DBUS_SESSION_BUS_ADDRESS: keyring.address };
  try {
    let host = await startHost({ profile, env });
    await host.ready();
    assert.doesNotMatch(host.stderr, /credential store unavailable/);
    assert.deepEqual(
      await call(host, `return [await call('token_get'), await call('token_set', { token: 'tok-é-☃ 1' }), await call('token_get')];`),
      [{ value: null }, { value: null }, { value: 'tok-é-☃ 1' }],
    );
    assert.deepEqual(
      await call(host, `return [await call('ai_key_get'), await call('ai_key_set', { key: 'sk-ai-key-7' }), await call('ai_key_get')];`),
      [{ value: null }, { value: null }, { value: 'sk-ai-key-7' }],
    );
    await host.stop();

    host = await startHost({ profile, env });
    await host.ready();
    assert.deepEqual(
      await call(host, `return [await call('token_get'), await call('token_clear'), await call('token_clear'), await call('token_get')];`),
      [{ value: 'tok-é-☃ 1' }, { value: null }, { value: null }, { value: null }],
    );
    assert.deepEqual(
      await call(host, `return [await call('ai_key_get'), await call('ai_key_clear'), await call('ai_key_get')];`),
      [{ value: 'sk-ai-key-7' }, { value: null }, { value: null }],
    );
    // Neither secret reaches the host's output.
    assert.doesNotMatch(host.stderr + host.stdout, /tok-é|sk-ai-key/);
    await host.stop();
  } finally {
    removeProfile(profile);
  }
});

test('with no credential store the app still opens and every token command says why', async () => {
  const profile = freshProfile();
  try {
    const host = await startHost({ profile, env: { ...display.env, DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/norvane-bus' } });
    await host.ready();
    assert.match(host.stderr, /^credential store unavailable: .+$/m);
    const answers = await call(host, `return [await call('token_get'), await call('token_set', { token: 'x' }), await call('token_clear'),
      await call('ai_key_get'), await call('ai_key_set', { key: 'x' }), await call('ai_key_clear')];`);
    for (const answer of answers) assert.match(answer.error, /^credential store: /);
    await host.stop();
  } finally {
    removeProfile(profile);
  }
});

test('files cross the channel as raw bytes: a dropped file read by id, a save written where the dialog points', async () => {
  const profile = freshProfile();
  const folder = join(profile.root, 'files');
  mkdirSync(folder);
  const bytes = Buffer.from([0, 1, 2, 254, 255, 10, 13, 0x7b]);
  writeFileSync(join(folder, 'photo.png'), bytes);
  const saved = join(folder, 'saved.bin');
  try {
    const host = await startHost({ profile, env: { ...display.env, DBUS_SESSION_BUS_ADDRESS: keyring.address, NORVANE_TEST_SAVE_TO: saved } });
    await host.ready();
    const result = await call(
      host,
      `const before = await callRaw('dropped_file_read', { id: '1-0' });
       await call('test_drop_files', { x: 412, y: 230.5, paths: [${JSON.stringify(folder)}, ${JSON.stringify(join(folder, 'photo.png'))}] });
       const read = await callRaw('dropped_file_read', { id: '1-0' });
       const json = await call('save_file', { bytes: [1, 2] });
       const save = await call('save_file', {}, read.raw, { 'x-file-name': encodeURIComponent('notes/2024/r\u202eport.md') });
       return { before, read: Array.from(read.raw), json, save };`,
    );
    assert.deepEqual(result, {
      before: { error: 'Not a dropped file' },
      read: Array.from(bytes),
      json: { error: 'The file bytes must be sent as a raw body' },
      save: { value: true },
    });
    assert.deepEqual(readFileSync(saved), bytes);
    await host.stop();
  } finally {
    removeProfile(profile);
  }
});

test('a cancelled save answers false and writes nothing', async () => {
  const profile = freshProfile();
  try {
    const host = await startHost({ profile, env: { ...display.env, DBUS_SESSION_BUS_ADDRESS: keyring.address, NORVANE_TEST_SAVE_TO: 'cancel' } });
    await host.ready();
    assert.deepEqual(await call(host, `return await call('save_file', {}, new Uint8Array([1]), {});`), { value: false });
    await host.stop();
  } finally {
    removeProfile(profile);
  }
});

test('a locked keyring waiting at its unlock prompt holds up no other answer, and the token call answers when it ends', async () => {
  const profile = freshProfile();
  const lockedRoot = mkdtempSync(join(tmpdir(), 'norvane-locked-keyring-'));
  const locked = await startKeyring(lockedRoot, display.env);
  const env = { ...display.env, DBUS_SESSION_BUS_ADDRESS: locked.address };
  let host;
  try {
    host = await startHost({ profile, env });
    await host.ready();
    assert.deepEqual(await call(host, `return await call('token_set', { token: 'tok-locked' });`), { value: null });
    await host.stop();
    const lock = spawnSync('gdbus', ['call', '--session', '--dest', 'org.freedesktop.secrets', '--object-path', '/org/freedesktop/secrets',
      '--method', 'org.freedesktop.Secret.Service.Lock', "['/org/freedesktop/secrets/collection/login']"], { env: locked.env, timeout: 10000 });
    assert.equal(lock.status, 0, String(lock.stderr));

    host = await startHost({ profile, env });
    await host.ready();
    await call(host, `window.tokenRead = call('token_get').then((answer) => (window.tokenAnswer = answer)); return true;`);
    // The unlock prompt waits for a person; meanwhile the window and the other commands answer.
    await waitFor(() => spawnSync('xdotool', ['search', '--name', 'nlock'], { env: { ...process.env, ...display.env } }).status === 0,
      { what: 'the unlock prompt', timeout: 20000 });
    const answered = await Promise.race([
      call(host, `const started = performance.now(); const echo = await call('test_echo', { text: 'still here' });
                  return { echo: echo.value.text, ms: performance.now() - started, token: window.tokenAnswer ?? 'pending' };`),
      new Promise((r) => setTimeout(() => r('the window froze'), 10000)),
    ]);
    assert.equal(answered.echo, 'still here', JSON.stringify(answered));
    assert.ok(answered.ms < 2000, `${answered.ms} ms`);
    assert.equal(answered.token, 'pending');
    assert.equal((await host.state()).exists, true);
    // A person types the password into the prompt: the keyring's call ends, and the command answers with the token.
    const xdotool = (...args) => spawnSync('xdotool', args, { env: { ...process.env, ...display.env }, timeout: 10000 });
    const prompt = xdotool('search', '--name', 'nlock').stdout.toString().trim().split('\n')[0];
    xdotool('windowfocus', '--sync', prompt);
    xdotool('type', '--delay', '20', 'test-password');
    xdotool('key', 'Return');
    const token = await waitFor(() => host.eval('return window.tokenAnswer ?? null'), { what: 'the token answer', timeout: 20000 });
    assert.deepEqual(token, { value: 'tok-locked' });
  } finally {
    await host?.stop();
    locked.stop();
    removeProfile(profile);
    rmSync(lockedRoot, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  }
});

