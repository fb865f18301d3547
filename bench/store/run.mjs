// Store benchmark: appendUpdates of 1 KiB updates in Chromium over OPFS beside the same INSERT + COMMIT straight on
// sqlite-wasm over the same pool VFS and beside native SQLite on the same disk, all in one run; then loadDoc of a
// 5000-block page beside reading the same bytes with one SELECT.

import { execFileSync } from 'node:child_process';
import { join } from 'node:path';

import { repo, summary, withHarnessPage } from '../support/web.mjs';

const COUNT = Number(process.env.BENCH_APPENDS ?? 2000);
const SIZE = 1024;
const LOAD_ROUNDS = Number(process.env.BENCH_LOADS ?? 30);
const BLOCKS = 5000;

const stats = ({ times, totalMs }) => ({ ...summary(times), perSecond: (times.length / totalMs) * 1000 });

function row(label, s) {
  const f = (n) => n.toFixed(3).padStart(9);
  console.log(`${label.padEnd(58)} ${f(s.p50)} ms ${f(s.p99)} ms ${s.perSecond.toFixed(0).padStart(8)} /s`);
}

await withHarnessPage('store', async (page, call, base) => {
  const h = (fn, ...args) => call('store', fn, ...args);

  const key = await h('startWorker');
  const opened = await h('call', key, 'init', [{}]);
  if (!opened.ok) throw new Error('store did not open: ' + JSON.stringify(opened));
  await h('benchStartRaw');
  // The four take turns in rounds so that a change in the machine's load falls on all of them alike.
  const ROUNDS = 4;
  const perRound = Math.ceil(COUNT / ROUNDS);
  const runs = { store: [], rawMessage: [], rawLoop: [], native: [] };
  let updateBytes = 0;
  let nativeVersion = '';
  for (let round = 0; round < ROUNDS; round++) {
    updateBytes = await h('benchPrepareUpdates', perRound, SIZE);
    runs.store.push(await h('benchAppends', key, 'ws:bench:page:p' + round));
    runs.rawMessage.push(await h('benchRawAppends'));
    runs.rawLoop.push(await h('benchRawLoop'));
    const out = JSON.parse(
      execFileSync(join(repo, 'build/bench/store/store_native_append'), [join(base, `native${round}.sqlite3`), String(perRound), String(SIZE)], {
        encoding: 'utf8',
      }),
    );
    nativeVersion = out.sqlite;
    runs.native.push(out);
  }
  const joined = (list) => stats({ times: list.flatMap((r) => r.times), totalMs: list.reduce((a, r) => a + r.totalMs, 0) });
  const [store, rawMessage, rawLoop, native] = [runs.store, runs.rawMessage, runs.rawLoop, runs.native].map(joined);
  const nativeOut = { sqlite: nativeVersion };

  console.log(`appendUpdates: ${perRound * ROUNDS} transactions of one update (${updateBytes.toFixed(0)} bytes average), in ${ROUNDS} interleaved rounds of one run`);
  console.log(`${''.padEnd(58)} ${'p50'.padStart(12)} ${'p99'.padStart(12)} ${'throughput'.padStart(11)}`);
  row('store: appendUpdates, page -> data worker -> OPFS', store);
  row('baseline: sqlite-wasm INSERT+COMMIT, one message each', rawMessage);
  row('baseline: sqlite-wasm INSERT+COMMIT inside the worker', rawLoop);
  row(`baseline: native SQLite ${nativeOut.sqlite}, same pragmas, same disk`, native);

  // A first load reads the page whole (and writes a merged state of 512 KiB or more back as the snapshot); later
  // loads of an unchanged snapshot skip that walk. Each first load gets a page of its own.
  const firstSnap = [];
  const firstMerged = [];
  let pageBytes = 0;
  for (let i = 0; i < LOAD_ROUNDS / 3; i++) {
    pageBytes = (await h('benchStorePage', key, `ws:bench:page:snap${i}`, BLOCKS, 0)).bytes;
    firstSnap.push(...(await h('benchLoads', key, `ws:bench:page:snap${i}`, 1)));
    await h('benchStorePage', key, `ws:bench:page:merged${i}`, BLOCKS, 150);
    firstMerged.push(...(await h('benchLoads', key, `ws:bench:page:merged${i}`, 1)));
  }
  const again = await h('benchLoads', key, 'ws:bench:page:snap0', LOAD_ROUNDS);
  const rawLoad = await h('benchRawLoads', LOAD_ROUNDS);
  const asStats = (times) => stats({ times, totalMs: times.reduce((a, b) => a + b, 0) });
  console.log(`loadDoc: page of ${BLOCKS} blocks (${(pageBytes / 1024).toFixed(0)} KiB state)`);
  row(`store: first loadDoc, one snapshot (${firstSnap.length} pages)`, asStats(firstSnap));
  row(`store: first loadDoc, snapshot + 150 updates (${firstMerged.length} pages)`, asStats(firstMerged));
  row(`store: loadDoc again, unchanged snapshot (${again.length} loads)`, asStats(again));
  row(`baseline: sqlite-wasm SELECT of the same bytes (${rawLoad.length} loads)`, asStats(rawLoad));
});
