#!/usr/bin/env bash
# Mirror client benchmark: one 1 KiB document update from appendUpdates until it is committed in the native store
# (p50/p99 latency, sustained throughput), in mirror mode in Chromium (data worker -> OPFS, then mapply to the
# native test server) and in direct mode in the real host under Xvfb (data worker -> qbsql -> native store), beside
# native SQLite committing the same row on the same disk with the native store's pragmas, in the same run; then
# the restore of a 200 MB native store into a wiped browser store (MB/s) beside native SQLite reading those rows.
# Each mode's floor, in the same run: for mirror mode the sqlite-wasm OPFS commit of the same row inside a worker
# (message included; one raw commit before each timed append, so a machine whose load changes moves both alike) plus
# the native commit; for direct mode one command round trip (a one-row read through the
# data worker and the host) plus the native commit. Each mode's p50 and p99 are then given as a multiple of its floor.
#   BENCH_UPDATES (default 1000), BENCH_RESTORE_MB (default 200), NORVANE_BIN, NORVANE_MIRROR_SERVER
set -euo pipefail
cd "$(dirname "$0")/.."
export NORVANE_BIN=${NORVANE_BIN:-$PWD/build/src/norvane}
export NORVANE_MIRROR_SERVER=${NORVANE_MIRROR_SERVER:-$PWD/build/tests/mirror/norvane_mirror_server}
export BENCH_UPDATES=${BENCH_UPDATES:-1000} BENCH_RESTORE_MB=${BENCH_RESTORE_MB:-200}
if [ ! -f web/dist-harness/index.html ]; then (cd web && npm run --silent build:harness); fi
for bin in "$NORVANE_BIN" "$NORVANE_MIRROR_SERVER"; do
  if [ ! -x "$bin" ]; then echo "mirror-client bench: $bin is missing; run scripts/build.sh first" >&2; exit 1; fi
done
export WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# BEGIN IMMEDIATE, one INSERT of a 1 KiB row, COMMIT, with WAL and synchronous NORMAL as the native store uses;
# then the mode's floor (its own part, written to $WORK/floor-$1.json, plus this commit) and its rows against it.
native_commit() {
  python3 - "$WORK/native-$1.sqlite3" "$BENCH_UPDATES" "$WORK/floor-$1.json" <<'PY'
import json, os, sqlite3, sys, time
path, count, floor_file = sys.argv[1], int(sys.argv[2]), sys.argv[3]
db = sqlite3.connect(path, isolation_level=None)
db.execute("PRAGMA journal_mode = WAL"); db.execute("PRAGMA synchronous = NORMAL")
db.execute("CREATE TABLE doc_update (name TEXT NOT NULL, seq INTEGER NOT NULL, data BLOB NOT NULL, created_at INTEGER NOT NULL, PRIMARY KEY (name, seq))")
data = os.urandom(1024)
times = []
start = time.perf_counter()
for i in range(count):
    t = time.perf_counter()
    db.execute("BEGIN IMMEDIATE")
    db.execute("INSERT INTO doc_update (name, seq, data, created_at) VALUES (?, ?, ?, ?)", (f"ws:bench:page:p{i % 10}", i + 1, data, 0))
    db.execute("COMMIT")
    times.append((time.perf_counter() - t) * 1000)
total = time.perf_counter() - start
times.sort()
p50, p99 = times[len(times)//2], times[min(len(times)-1, int(len(times)*0.99))]
print(f"baseline: native SQLite {sqlite3.sqlite_version}, WAL, NORMAL, same disk   {p50:9.3f} ms {p99:9.3f} ms {count/total:8.0f} /s")
with open(floor_file) as f:
    floor = json.load(f)
fp50, fp99 = floor["part"]["p50"] + p50, floor["part"]["p99"] + p99
print(f"floor: {floor['part']['label']} + native commit".ljust(74) + f" {fp50:9.3f} ms {fp99:9.3f} ms")
for label, row in floor["rows"].items():
    print(f"  {label}: times the floor".ljust(74) + f" {row['p50'] / fp50:8.1f}x    {row['p99'] / fp99:8.1f}x")
PY
}

echo "one 1 KiB update, appendUpdates -> committed in the native store            p50          p99   throughput"
WORK="$WORK" node --input-type=module - <<'JS'
// Mirror mode in Chromium, and the restore.
import { spawn, execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { extname, join, normalize, sep } from 'node:path';

const repo = process.cwd();
const { chromium } = createRequire(join(repo, 'web/package.json'))('playwright-core');
const COUNT = Number(process.env.BENCH_UPDATES);
const RESTORE_MB = Number(process.env.BENCH_RESTORE_MB);
const work = process.env.WORK;

const root = join(repo, 'web/dist-harness');
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const server = createServer((req, res) => {
  let file = normalize(join(root, decodeURIComponent(new URL(req.url, 'http://x').pathname)));
  try {
    if (!file.startsWith(root + sep) || !statSync(file).isFile()) file = join(root, 'index.html');
    res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' }).end(readFileSync(file));
  } catch {
    res.writeHead(404).end();
  }
});
await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
const origin = `http://127.0.0.1:${server.address().port}`;
const dataDir = join(work, 'native');
mkdirSync(dataDir);
const native = spawn(process.env.NORVANE_MIRROR_SERVER, ['--data-dir', dataDir, '--origin', origin], { stdio: ['ignore', 'pipe', 'inherit'] });
const connection = JSON.parse(
  await new Promise((ok) => {
    let out = '';
    native.stdout.on('data', (d) => ((out += d), out.includes('\n') && ok(out.slice(0, out.indexOf('\n')))));
  }),
);
const context = await chromium.launchPersistentContext(join(work, 'profile'), {
  executablePath: execFileSync('which', ['chromium'], { encoding: 'utf8' }).trim(),
  headless: true,
  args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
const fmt = (n) => n.toFixed(3).padStart(9);
const floor = { rows: {} };
try {
  const page = await context.newPage();
  await page.goto(origin + '/');
  await page.waitForSelector('body[data-ready="1"]', { state: 'attached' });
  const h = (fn, ...args) => page.evaluate(([fn, args]) => window.harness.store[fn](...args), [fn, args]);
  const key = await h('startWorker');
  const opened = await h('call', key, 'init', [{ mirror: connection }]);
  if (!opened.ok) throw new Error(JSON.stringify(opened));
  // The floor's own part: the same commit straight on sqlite-wasm over the OPFS pool VFS in a worker of its own.
  await h('benchPrepareUpdates', COUNT, 1024);
  await h('benchStartRaw');
  const rawTimes = [];
  // A page document (what typing does: the search indexer reads it after each append) and a user document (not
  // indexed, so only the store and the mirror are timed).
  for (const [label, prefix] of [['page doc', 'ws:bench:page:'], ['user doc', 'ws:bench:user:']]) {
    const result = await page.evaluate(
      async ([key, count, prefix]) => {
        const s = window.harness.store;
        const updates = [];
        for (let i = 0; i < count; i++) updates.push(await s.textUpdate('x'.repeat(1000 - String(i).length) + i));
        const bytes = updates.reduce((n, u) => n + u.byteLength, 0) / count;
        // Latency: append, then flush, so the time ends when the native side has committed the update.
        const times = [];
        const raw = [];
        for (let i = 0; i < count; i++) {
          raw.push(await s.benchRawAppend(i));
          const t = performance.now();
          await s.call(key, 'appendUpdates', [`${prefix}a${i % 10}`, [updates[i]]]);
          if (!(await s.call(key, 'flushMirror', [10000]))) throw new Error('the mirror did not drain');
          times.push(performance.now() - t);
        }
        // Throughput: the same updates back to back (the mirror batches them), then one flush.
        const start = performance.now();
        for (let i = 0; i < count; i++) await s.call(key, 'appendUpdates', [`${prefix}b${i % 10}`, [updates[i]]]);
        if (!(await s.call(key, 'flushMirror', [60000]))) throw new Error('the mirror did not drain');
        return { times: times.sort((a, b) => a - b), rate: (count / (performance.now() - start)) * 1000, bytes, raw };
      },
      [key, COUNT, prefix],
    );
    const at = (q) => result.times[Math.min(result.times.length - 1, Math.floor(q * result.times.length))];
    console.log(`mirror mode, Chromium, ${label}: append + flush (${result.bytes.toFixed(0)} B)     ${fmt(at(0.5))} ms ${fmt(at(0.99))} ms ${result.rate.toFixed(0).padStart(8)} /s`);
    floor.rows[`mirror mode, ${label}`] = { p50: at(0.5), p99: at(0.99) };
    rawTimes.push(...result.raw);
  }
  await h('benchStopRaw');
  rawTimes.sort((a, b) => a - b);
  const rawAt = (q) => rawTimes[Math.min(rawTimes.length - 1, Math.floor(q * rawTimes.length))];
  console.log(`baseline: sqlite-wasm OPFS commit in a worker, message included            ${fmt(rawAt(0.5))} ms ${fmt(rawAt(0.99))} ms`);
  floor.part = { label: 'sqlite-wasm OPFS commit in a worker', p50: rawAt(0.5), p99: rawAt(0.99) };

  // A native store of about RESTORE_MB, written through the mirror as 1 MB blobs, then brought back into a wiped store.
  await page.evaluate(
    async ([key, blobs]) => {
      const s = window.harness.store;
      for (let i = 0; i < blobs; i++) {
        const big = new Uint8Array(1000000);
        for (let at = 0; at < big.length; at += 65536) crypto.getRandomValues(big.subarray(at, Math.min(big.length, at + 65536)));
        const hash = Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', big)), (b) => b.toString(16).padStart(2, '0')).join('');
        await s.call(key, 'putBlob', [hash, 'application/octet-stream', big]);
      }
      if (!(await s.call(key, 'flushMirror', [300000]))) throw new Error('the mirror did not drain');
    },
    [key, RESTORE_MB],
  );
  await h('stopWorker', key);
  for (const name of await h('opfsNames')) {
    for (let tries = 0; ; tries++) {
      try {
        await h('opfsRemove', name);
        break;
      } catch (error) {
        if (tries > 100) throw error;
        await new Promise((r) => setTimeout(r, 100));
      }
    }
  }
  await page.reload();
  await page.waitForSelector('body[data-ready="1"]', { state: 'attached' });
  const restored = await page.evaluate(async (connection) => {
    const s = window.harness.store;
    for (;;) {
      const key = s.startWorker();
      const start = performance.now();
      const result = await s.call(key, 'init', [{ mirror: connection }]);
      const ms = performance.now() - start;
      if (result.ok) return { ms, last: s.events(key).filter((e) => e.event === 'restore').at(-1) };
      s.stopWorker(key);
      if (result.reason !== 'install-failed') throw new Error(JSON.stringify(result));
    }
  }, connection);
  const mb = restored.last.bytes / 1e6;
  console.log(`restore: ${mb.toFixed(0)} MB native store into a wiped browser store       ${(mb / (restored.ms / 1000)).toFixed(1).padStart(9)} MB/s (${restored.last.rows} rows, ${restored.ms.toFixed(0)} ms, open included)`);
  writeFileSync(join(work, 'floor-chromium.json'), JSON.stringify(floor));
} finally {
  await context.close();
  native.kill('SIGKILL');
  server.close();
}
JS
native_commit chromium
python3 - "$WORK/native/norvane-mirror.sqlite3" <<'PY'
import sqlite3, sys, time
db = sqlite3.connect(sys.argv[1])
start = time.perf_counter(); size = 0
for table in ("meta", "doc_snapshot", "doc_update", "blob"):
    for row in db.execute(f"SELECT rowid, * FROM {table}"):
        size += sum(len(v) if isinstance(v, (bytes, str)) else 8 for v in row)
print(f"baseline: native SQLite reading every row of that store          {size / (time.perf_counter() - start) / 1e6:9.1f} MB/s")
PY

dbus-run-session -- node --input-type=module - <<'JS' 2> >(grep -v -e dbus-daemon -e SpiRegistry -e GNOME_KEYRING >&2)
// Direct mode in the real host: a data worker of the embedded build on the connection the host gives.
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
const repo = process.cwd();
const { BRIDGE, freshProfile, startDisplay, startHost, waitFor } = await import(join(repo, 'tests/host/harness.mjs'));
const Y = await import(join(repo, 'web/node_modules/yjs/dist/yjs.mjs'));
const COUNT = Number(process.env.BENCH_UPDATES);
const assets = join(repo, 'web/dist-desktop/assets');
const worker = readdirSync(assets).find((f) => f.endsWith('.js') && readFileSync(join(assets, f), 'utf8').includes('Malformed request: expected'));
const doc = new Y.Doc();
doc.getText('t').insert(0, 'x'.repeat(1000));
const update = Array.from(Y.encodeStateAsUpdate(doc));
const display = await startDisplay();
const profile = freshProfile();
const host = await startHost({ profile, env: display.env });
try {
  await host.ready();
  await waitFor(() => host.eval(`return document.querySelector('[data-screen="setup"]') !== null`), { timeout: 60000, what: 'the store to open' });
  const result = await host.eval(`${BRIDGE}
    const connection = (await call('storage_connection')).value;
    const worker = new Worker('/assets/${worker}', { type: 'module' });
    const pending = new Map(); let next = 1;
    worker.onmessage = (e) => { const p = pending.get(e.data.id); if (p) { pending.delete(e.data.id); 'error' in e.data ? p.reject(new Error(e.data.error)) : p.resolve(e.data.result); } };
    const rpc = (op, args = []) => new Promise((resolve, reject) => { const id = next++; pending.set(id, { resolve, reject }); worker.postMessage({ id, op, args }); });
    const opened = await rpc('init', [{ mirror: connection }]);
    if (!opened.ok) throw new Error(JSON.stringify(opened));
    const update = new Uint8Array(${JSON.stringify(update)});
    const out = {};
    // The floor's own part: one command that makes one round trip to the native store (a one-row read), one before
    // each timed append.
    const trips = [];
    for (const prefix of ['ws:bench:page:', 'ws:bench:user:']) {
      const times = [];
      let total = 0;
      for (let i = 0; i < ${COUNT}; i++) {
        const r = performance.now();
        await rpc('hasBlob', ['0'.repeat(64)]);
        trips.push(performance.now() - r);
        const t = performance.now();
        await rpc('appendUpdates', [prefix + 'a' + (i % 10), [update]]);
        times.push(performance.now() - t);
        total += performance.now() - t;
      }
      times.sort((a, b) => a - b);
      out[prefix] = { p50: times[Math.floor(times.length / 2)], p99: times[Math.min(times.length - 1, Math.floor(times.length * 0.99))], rate: ${COUNT} / total * 1000 };
    }
    trips.sort((a, b) => a - b);
    out.roundTrip = { p50: trips[Math.floor(trips.length / 2)], p99: trips[Math.min(trips.length - 1, Math.floor(trips.length * 0.99))] };
    worker.terminate();
    return out;`);
  const f = (n) => n.toFixed(3).padStart(9);
  for (const [label, prefix] of [['page doc', 'ws:bench:page:'], ['user doc', 'ws:bench:user:']]) {
    const r = result[prefix];
    console.log(`direct mode, host, ${label}: appendUpdates, committed on return (${update.length} B) ${f(r.p50)} ms ${f(r.p99)} ms ${r.rate.toFixed(0).padStart(8)} /s`);
  }
  const trip = result.roundTrip;
  console.log(`baseline: one command round trip, worker -> host -> native store read  ${f(trip.p50)} ms ${f(trip.p99)} ms`);
  writeFileSync(join(process.env.WORK, 'floor-host.json'), JSON.stringify({
    part: { label: 'one command round trip', p50: trip.p50, p99: trip.p99 },
    rows: Object.fromEntries([['page doc', 'ws:bench:page:'], ['user doc', 'ws:bench:user:']].map(([label, prefix]) => [`direct mode, ${label}`, result[prefix]])),
  }));
} finally {
  await host.stop();
  profile.remove();
  display.stop();
}
JS
native_commit host
