// The sidebar's page tree with 10,000 nodes (folders of 99 pages): first render, expand-all and one drag frame,
// beside the same virtualiser drawing plain rows in the same run (first render of the top-level count, a re-render
// to the expanded count, and one re-render), measured in Chromium.

import { summary, withHarnessPage } from '../support/web.mjs';

const NODES = Number(process.env.BENCH_NODES ?? 10000);
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 15);

function row(label, s) {
  const f = (n) => n.toFixed(2).padStart(8);
  console.log(`${label.padEnd(56)} ${f(s.min)} ms ${f(s.p50)} ms ${f(s.p90)} ms`);
}

await withHarnessPage('sidebar', async (page, call) => {
  const run = (rounds) => page.evaluate(([n, r]) => window.harness.sidebar.benchSidebar(n, r), [NODES, rounds]);
  await run(2); // warm-up, so both sides run optimised code
  const r = await run(ROUNDS);
  console.log(`sidebar: ${NODES} nodes, ${r.rows} rows when expanded; ${ROUNDS} rounds`);
  console.log(`${''.padEnd(56)} ${'min'.padStart(11)} ${'p50'.padStart(11)} ${'p90'.padStart(11)}`);
  row('first render: page tree (top level)', summary(r.treeFirst));
  row('  baseline: plain virtualised rows, same count', summary(r.plainFirst));
  row('expand-all: page tree', summary(r.treeExpand));
  row('  baseline: plain virtualised rows re-rendered to that count', summary(r.plainExpand));
  row('one drag frame: page tree', summary(r.treeDrag));
  row('  baseline: one re-render of the plain rows', summary(r.plainFrame));
});
