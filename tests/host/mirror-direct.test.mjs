// Direct mode inside the real host: the data worker keeps no database of its own and reads and writes the native
// store over qbsql with synchronous requests. A write that has returned is on disk: a SIGKILL right after it
// loses nothing.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { BRIDGE, freshProfile, repoRoot, startDisplay, startHost, waitFor } from './harness.mjs';

const Y = await import(join(repoRoot, 'web/node_modules/yjs/dist/yjs.mjs'));

let display;
before(async () => {
  display = await startDisplay();
});
after(() => display.stop());

const SCREEN = `return document.querySelector('[data-screen]')?.getAttribute('data-screen') ?? null;`;
const SETTLED = `const s = document.querySelector('[data-screen]')?.getAttribute('data-screen');
return s && !['loading', 'starting', 'landing', 'restoring'].includes(s) ? s : null;`;

/** The data worker's script in the embedded build (the asset that holds the worker's request check). */
function workerAsset() {
  const folder = join(repoRoot, 'web/dist-desktop/assets');
  const name = readdirSync(folder).find((f) => f.endsWith('.js') && readFileSync(join(folder, f), 'utf8').includes('Malformed request: expected'));
  if (!name) throw new Error('no data worker script in web/dist-desktop');
  return `/assets/${name}`;
}

/**
 * Script prelude: a second data worker of the app's own build, opened on the connection the host gives, with a
 * promise-returning call. The app's worker keeps its own session; both work on the same native store.
 */
const WORKER = (asset) => `${BRIDGE}
if (!window.__directTest) {
  const connection = (await call('storage_connection')).value;
  const worker = new Worker(${JSON.stringify(asset)}, { type: 'module' });
  const pending = new Map();
  let next = 1;
  worker.onmessage = (e) => {
    const p = pending.get(e.data.id);
    if (!p) return;
    pending.delete(e.data.id);
    'error' in e.data ? p.reject(new Error(e.data.error)) : p.resolve(e.data.result);
  };
  const rpc = (op, args = []) => new Promise((resolve, reject) => {
    const id = next++;
    pending.set(id, { resolve, reject });
    worker.postMessage({ id, op, args });
  });
  window.__directTest = { connection, rpc, opened: rpc('init', [{ mirror: connection }]) };
}
const { connection, rpc } = window.__directTest;
const opened = await window.__directTest.opened;
`;

async function bootedHost(profile) {
  const host = await startHost({ profile, env: display.env });
  await host.ready();
  await waitFor(() => host.eval(SETTLED), { timeout: 60000, what: 'the store to open' });
  return host;
}

function update(text) {
  const doc = new Y.Doc();
  doc.getText('t').insert(0, text);
  return Array.from(Y.encodeStateAsUpdate(doc));
}

function text(bytes) {
  const doc = new Y.Doc();
  if (bytes) Y.applyUpdate(doc, new Uint8Array(bytes));
  return doc.getText('t').toString();
}

describe('direct mode in the host', () => {
  it('opens the app on the native store, with no local database in the webview', async () => {
    const profile = freshProfile();
    const host = await bootedHost(profile);
    try {
      assert.equal(await host.eval(SCREEN), 'setup');
      const storeFile = join(profile.data, 'com.norvane', 'norvane-mirror.sqlite3');
      assert.ok(existsSync(storeFile), 'the native store file exists');
      const answer = await host.eval(`${WORKER(workerAsset())}
        return { mode: connection.mode, opened, probe: await rpc('probe', [{ mirror: connection }]),
          version: await rpc('getMeta', ['schema_version']), check: await rpc('check') };`);
      assert.equal(answer.mode, 'direct');
      assert.deepEqual(answer.opened, { ok: true });
      assert.equal(answer.probe.ok, true);
      assert.match(answer.probe.storeId, /^[0-9a-f]{32}$/);
      assert.equal(answer.version, 6);
      assert.equal(answer.check, 'ok');
      const opfs = await host.eval(`try { const root = await navigator.storage.getDirectory();
        const names = []; for await (const n of root.keys()) names.push(n); return names; } catch (e) { return [] }`);
      assert.deepEqual(opfs.filter((n) => n.startsWith('.quillbranch')), []);
    } finally {
      await host.stop();
      profile.remove();
    }
  });

  it('keeps pages written just before a SIGKILL, and the store id, across a restart', async () => {
    const profile = freshProfile();
    const asset = workerAsset();
    const pages = ['ws:w1:page:a', 'ws:w1:page:b', 'ws:w1:page:c'];
    let storeId;
    try {
      const first = await bootedHost(profile);
      storeId = await first.eval(`${WORKER(asset)}
        for (const [name, bytes] of ${JSON.stringify(pages.map((p) => [p, update(`text of ${p}`)]))}) {
          await rpc('appendUpdates', [name, [new Uint8Array(bytes)]]);
        }
        await rpc('setMeta', ['last_workspace', 'w1']);
        return (await rpc('probe', [{ mirror: connection }])).storeId;`);
      first.child.kill('SIGKILL');
      const exit = await first.exited;
      assert.equal(exit.signal, 'SIGKILL');

      const second = await bootedHost(profile);
      try {
        const read = await second.eval(`${WORKER(asset)}
          const docs = {};
          for (const name of await rpc('listDocs', ['ws:w1:'])) docs[name] = Array.from(await rpc('loadDoc', [name]));
          return { docs, last: await rpc('getMeta', ['last_workspace']), storeId: (await rpc('probe', [{ mirror: connection }])).storeId };`);
        assert.deepEqual(Object.keys(read.docs), pages);
        for (const page of pages) assert.equal(text(read.docs[page]), `text of ${page}`);
        assert.equal(read.last, 'w1');
        assert.equal(read.storeId, storeId);
      } finally {
        await second.stop();
      }
    } finally {
      profile.remove();
    }
  });
});
