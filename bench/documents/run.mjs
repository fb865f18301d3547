// Opening a workspace: the index document of 10,000 nodes loaded through a document manager (from an in-memory
// store, so the figure is the page's own work), its tree index built and the root listed; then one tree change (a
// move) on it. Beside it, in the same run, Y.applyUpdate of the same bytes into a fresh document: the library's
// floor, which no open can beat.

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { launchChromium, repo, serve } from '../support/web.mjs';

const NODES = Number(process.env.BENCH_NODES ?? 10000);
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 30);


function stats(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { min: sorted[0], p50: at(0.5), p90: at(0.9) };
}

function row(label, s, baseline) {
  const f = (n) => n.toFixed(2).padStart(8);
  const ratio = baseline ? `  ${(s.p50 / baseline.p50).toFixed(2).padStart(5)}x floor` : '';
  console.log(`${label.padEnd(52)} ${f(s.min)} ms ${f(s.p50)} ms ${f(s.p90)} ms${ratio}`);
}

const base = mkdtempSync(join(tmpdir(), 'norvane-bench-documents-'));
const { url, server } = await serve(join(repo, 'web/dist-harness'));
const context = await launchChromium(join(base, 'profile'));
try {
  const page = await context.newPage();
  await page.goto(url + '/');
  await page.waitForSelector('body[data-ready="1"]', { state: 'attached' });
  const h = (fn, ...args) => page.evaluate(([fn, args]) => window.harness.documents[fn](...args), [fn, args]);

  const bytes = await h('benchBuildIndex', NODES);
  // Warm-up rounds, so both sides run optimised code.
  await h('benchApplyUpdate', 3);
  await h('benchOpenWorkspace', 3);
  const { floor: floorTimes, load, index, change } = await h('benchOpenWorkspace', ROUNDS);
  const floor = stats(floorTimes);
  const open = load.map((ms, i) => ms + index[i]);

  console.log(`index document: ${NODES} nodes, ${(bytes / 1024).toFixed(0)} KiB; ${ROUNDS} rounds`);
  console.log(`${''.padEnd(52)} ${'min'.padStart(11)} ${'p50'.padStart(11)} ${'p90'.padStart(11)}`);
  row('baseline: Y.applyUpdate of the index document', floor);
  row('open workspace: manager load + TreeIndex + root list', stats(open), floor);
  row('  of which the manager load', stats(load), floor);
  row('  of which the TreeIndex build and root list', stats(index));
  row('one tree change (moveNode) on the open workspace', stats(change));
} finally {
  await context.close();
  server.close();
  rmSync(base, { recursive: true, force: true });
}
