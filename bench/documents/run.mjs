// Opening a workspace: the index document of 10,000 nodes loaded through a document manager (from an in-memory
// store, so the figure is the page's own work), its tree index built and the root listed; then one tree change (a
// move) on it. Beside it, in the same run, Y.applyUpdate of the same bytes into a fresh document: the library's
// floor, which no open can beat.

import { summary, withHarnessPage } from '../support/web.mjs';

const NODES = Number(process.env.BENCH_NODES ?? 10000);
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 30);

function row(label, s, baseline) {
  const f = (n) => n.toFixed(2).padStart(8);
  const ratio = baseline ? `  ${(s.p50 / baseline.p50).toFixed(2).padStart(5)}x floor` : '';
  console.log(`${label.padEnd(52)} ${f(s.min)} ms ${f(s.p50)} ms ${f(s.p90)} ms${ratio}`);
}

await withHarnessPage('documents', async (page, call) => {
  const h = (fn, ...args) => call('documents', fn, ...args);

  const bytes = await h('benchBuildIndex', NODES);
  // Warm-up rounds, so both sides run optimised code.
  await h('benchApplyUpdate', 3);
  await h('benchOpenWorkspace', 3);
  const { floor: floorTimes, load, index, change } = await h('benchOpenWorkspace', ROUNDS);
  const floor = summary(floorTimes);
  const open = load.map((ms, i) => ms + index[i]);

  console.log(`index document: ${NODES} nodes, ${(bytes / 1024).toFixed(0)} KiB; ${ROUNDS} rounds`);
  console.log(`${''.padEnd(52)} ${'min'.padStart(11)} ${'p50'.padStart(11)} ${'p90'.padStart(11)}`);
  row('baseline: Y.applyUpdate of the index document', floor);
  row('open workspace: manager load + TreeIndex + root list', summary(open), floor);
  row('  of which the manager load', summary(load), floor);
  row('  of which the TreeIndex build and root list', summary(index));
  row('one tree change (moveNode) on the open workspace', summary(change));
});
