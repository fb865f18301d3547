// Direct mode inside the real host: the data worker keeps no database of its own and reads and writes the native
// store over qbsql with synchronous requests. A write that has returned is on disk: a SIGKILL right after it
// loses nothing.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { BRIDGE, freshProfile, repoRoot, startDisplay, startHost, waitFor } from './harness.mjs';

const Y = await import(join(repoRoot, 'web/node_modules/yjs/dist/yjs.mjs'));
// The schema version a store reaches: one per migration script.
const SCHEMA_VERSION = readdirSync(join(repoRoot, 'web/src/store/migrations')).filter((n) => /^\d{4}\.sql$/.test(n)).length;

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

/**
 * Script prelude: the direct session's wire form spoken by hand from page script, as any script in the page could.
 * post(op, body) answers { status, reply } where reply is 'ok', { code, message, index } or null for no body.
 */
const SESSION = `${BRIDGE}
const connection = (await call('storage_connection')).value;
const utf8 = new TextEncoder();
const join = (...parts) => {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) { out.set(p, at); at += p.length; }
  return out;
};
const u32 = (n) => { const b = new Uint8Array(4); new DataView(b.buffer).setUint32(0, n); return b; };
const text = (s) => { const b = utf8.encode(s); return join(u32(b.length), b); };
const readReply = (bytes) => {
  if (bytes.length === 0) return null;
  if (bytes[0] === 0) return 'ok';
  const view = new DataView(bytes.buffer, bytes.byteOffset);
  const length = view.getUint32(5);
  return { code: view.getInt32(1), message: new TextDecoder().decode(bytes.subarray(9, 9 + length)), index: view.getInt32(9 + length) };
};
async function post(op, body = new Uint8Array(0)) {
  const response = await fetch(connection.url + '/' + op, { method: 'POST', body,
    headers: { 'x-qb-secret': connection.secret, 'content-type': 'application/octet-stream' } });
  const bytes = new Uint8Array(await response.arrayBuffer());
  return { status: response.status, reply: readReply(bytes), bytes };
}
const { bytes: openBytes, ...opened } = await post('open');
const session = opened.reply === 'ok' ? new TextDecoder().decode(openBytes.subarray(5, 5 + new DataView(openBytes.buffer).getUint32(1))) : '';
const statement = (sql) => join(Uint8Array.of(0), text(sql), u32(0));
const run = (sql, op = 'run') => post(op, join(text(session), statement(sql)));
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

const STORE_FILE = (profile) => join(profile.data, 'com.norvane', 'norvane-mirror.sqlite3');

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
      assert.equal(answer.version, SCHEMA_VERSION);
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

  it('answers storage_connection with the direct session, its keys in order, one secret for the run', async () => {
    const profile = freshProfile();
    try {
      const secrets = [];
      for (let start = 0; start < 2; start++) {
        const host = await bootedHost(profile);
        try {
          const answers = await host.eval(`${BRIDGE} return [(await call('storage_connection')).value, (await call('storage_connection')).value];`);
          for (const answer of answers) {
            assert.deepEqual(Object.keys(answer), ['url', 'secret', 'transport', 'mode']);
            assert.equal(answer.url, 'qbsql://store');
            assert.match(answer.secret, /^[0-9a-f]{64}$/);
            assert.equal(answer.transport, 'body');
            assert.equal(answer.mode, 'direct');
          }
          assert.equal(answers[0].secret, answers[1].secret);
          secrets.push(answers[0].secret);
        } finally {
          await host.stop();
        }
      }
      assert.notEqual(secrets[0], secrets[1]);
    } finally {
      profile.remove();
    }
  });

  it('refuses from page script what would break, swap or flood the store, and the store opens again', async () => {
    const profile = freshProfile();
    const bigRow = `SELECT ${Array.from({ length: 12 }, () => 'randomblob(50000000)').join(', ')}`;
    const refused = { code: 1, message: 'refused statement', index: 0 };
    const cases = [
      { what: 'dropping a mirrored table', sql: 'DROP TABLE meta', reply: refused },
      { what: 'dropping another table of the schema', sql: 'DROP TABLE page_link', reply: refused },
      { what: 'renaming a table out of reach', sql: 'ALTER TABLE page_link RENAME TO page_link_gone', reply: refused },
      { what: 'changing a table', sql: 'ALTER TABLE meta ADD COLUMN extra TEXT', reply: refused },
      { what: 'a second statement after the first', sql: "SELECT 1; DELETE FROM meta WHERE key = 'kept'", reply: refused },
      { what: 'a text over the cap', sql: `SELECT 1 ${' '.repeat(70000)}`, reply: { code: 1, message: 'statement too long', index: 0 } },
      { what: 'a value over the store\'s cap', sql: 'SELECT zeroblob(900000000)', reply: { code: 18, message: 'string or blob too big', index: -1 } },
      { what: 'a row past the heap limit', sql: bigRow, op: 'rows', reply: { code: 7, message: 'out of memory', index: -1 } },
      { what: 'a statement of its own still runs', sql: "SELECT value FROM meta WHERE key = 'kept'", op: 'rows', reply: 'ok' },
    ];
    try {
      const first = await bootedHost(profile);
      try {
        const answers = await first.eval(`${SESSION}
          const setup = await run("INSERT INTO meta (key, value) VALUES ('kept', '1')");
          const answers = [];
          for (const c of ${JSON.stringify(cases)}) answers.push((await run(c.sql, c.op)).reply);
          const kept = await run("SELECT 1 FROM meta WHERE key = 'kept'", 'rows');
          const mirrorOps = {};
          for (const op of ['mstate', 'mread', 'mstage', 'mapply', 'mcbegin', 'mcapply', 'mccommit']) mirrorOps[op] = (await post(op)).status;
          const huge = (await post('batch', new Uint8Array(64 * 1024 * 1024 + 1))).status;
          return { setup: setup.reply, answers, kept: kept.reply, mirrorOps, huge };`);
        assert.equal(answers.setup, 'ok');
        for (const [i, c] of cases.entries()) assert.deepEqual(answers.answers[i], c.reply, c.what);
        assert.equal(answers.kept, 'ok');
        assert.deepEqual(answers.mirrorOps, { mstate: 404, mread: 404, mstage: 404, mapply: 404, mcbegin: 404, mcapply: 404, mccommit: 404 });
        assert.equal(answers.huge, 413);
      } finally {
        await first.stop();
      }
      const second = await bootedHost(profile);
      try {
        const after = await second.eval(`${WORKER(workerAsset())}
          return { opened, kept: await rpc('getMeta', ['kept']), version: await rpc('getMeta', ['schema_version']) };`);
        assert.deepEqual(after.opened, { ok: true });
        assert.equal(after.kept, 1);
        assert.equal(after.version, SCHEMA_VERSION);
      } finally {
        await second.stop();
      }
    } finally {
      profile.remove();
    }
  });

  it('opens a store whose tables are there but whose meta is gone as damaged, with its error', async () => {
    const profile = freshProfile();
    try {
      mkdirSync(join(profile.data, 'com.norvane'), { recursive: true });
      execFileSync('sqlite3', [STORE_FILE(profile), 'CREATE TABLE doc_snapshot (name TEXT PRIMARY KEY, state BLOB)']);
      const host = await startHost({ profile, env: display.env });
      try {
        await host.ready();
        const answer = await host.eval(`${SESSION} return opened;`);
        assert.deepEqual(answer, { status: 200, reply: { code: 1, message: 'damaged store: its tables are there but meta is gone', index: -1 } });
      } finally {
        await host.stop();
      }
    } finally {
      profile.remove();
    }
  });

  it('stops a statement that would run for ever, goes on serving, and still exits while one runs', { timeout: 120000 }, async () => {
    const profile = freshProfile();
    const endless = 'WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT max(x) FROM c';
    try {
      const host = await bootedHost(profile);
      try {
        await host.bare();
        const answers = await host.eval(`${SESSION}
          const stopped = (await run(${JSON.stringify(endless)}, 'rows')).reply;
          const next = (await run('SELECT 1', 'rows')).reply;
          window.__endless = run(${JSON.stringify(endless)}, 'rows');
          return { stopped, next };`);
        assert.deepEqual(answers.stopped, { code: 9, message: 'statement stopped: it ran longer than 10 s', index: -1 });
        assert.equal(answers.next, 'ok');
        // Nothing in the bare page answers the close, so the program ends by itself while the statement runs.
        await host.request('close');
        const exit = await host.exited;
        assert.equal(exit.code, 0);
        assert.equal(exit.signal, null);
      } finally {
        await host.stop();
      }
    } finally {
      profile.remove();
    }
  });
});
