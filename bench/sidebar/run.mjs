// The sidebar's page tree with 10,000 nodes (folders of 99 pages): first render, expand-all and one drag frame,
// beside the same virtualiser drawing plain rows in the same run (first render of the top-level count, a re-render
// to the expanded count, and one re-render), measured in Chromium.

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { launchChromium, repo, serve } from '../support/web.mjs';

const NODES = Number(process.env.BENCH_NODES ?? 10000);
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 15);

function stats(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { min: sorted[0], p50: at(0.5), p90: at(0.9) };
}

function row(label, s) {
  const f = (n) => n.toFixed(2).padStart(8);
  console.log(`${label.padEnd(56)} ${f(s.min)} ms ${f(s.p50)} ms ${f(s.p90)} ms`);
}

const base = mkdtempSync(join(tmpdir(), 'norvane-bench-sidebar-'));
const { url, server } = await serve(join(repo, 'web/dist-harness'));
const context = await launchChromium(join(base, 'profile'));
try {
  const page = await context.newPage();
  await page.goto(url + '/');
  await page.waitForSelector('body[data-ready="1"]', { state: 'attached' });
  const run = (rounds) => page.evaluate(([n, r]) => window.harness.sidebar.benchSidebar(n, r), [NODES, rounds]);
  await run(2); // warm-up, so both sides run optimised code
  const r = await run(ROUNDS);
  console.log(`sidebar: ${NODES} nodes, ${r.rows} rows when expanded; ${ROUNDS} rounds`);
  console.log(`${''.padEnd(56)} ${'min'.padStart(11)} ${'p50'.padStart(11)} ${'p90'.padStart(11)}`);
  row('first render: page tree (top level)', stats(r.treeFirst));
  row('  baseline: plain virtualised rows, same count', stats(r.plainFirst));
  row('expand-all: page tree', stats(r.treeExpand));
  row('  baseline: plain virtualised rows re-rendered to that count', stats(r.plainExpand));
  row('one drag frame: page tree', stats(r.treeDrag));
  row('  baseline: one re-render of the plain rows', stats(r.plainFrame));
} finally {
  await context.close();
  server.close();
  rmSync(base, { recursive: true, force: true });
}
