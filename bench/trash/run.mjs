// The trash screen over 5,000 trashed pages: opening it (first render of the list) and emptying it (slices with
// progress, to the empty state), each with the longest main-thread task seen, beside listing the same nodes from the
// index document alone, measured in Chromium.

import { summary, withHarnessPage } from '../support/web.mjs';

const COUNT = Number(process.env.BENCH_NODES ?? 5000);
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 5);

function row(label, s) {
  const f = (n) => n.toFixed(2).padStart(8);
  console.log(`${label.padEnd(56)} ${f(s.min)} ms ${f(s.p50)} ms ${f(s.p90)} ms`);
}

await withHarnessPage('trash', async (page) => {
  const run = (rounds) => page.evaluate(([n, r]) => window.harness.trash.benchTrash(n, r), [COUNT, rounds]);
  await run(1); // warm-up
  const r = await run(ROUNDS);
  console.log(`trash: ${COUNT} trashed pages; ${ROUNDS} rounds`);
  console.log(`${''.padEnd(56)} ${'min'.padStart(11)} ${'p50'.padStart(11)} ${'p90'.padStart(11)}`);
  row('baseline: the same nodes listed from the index alone', summary(r.list));
  row('open the trash screen', summary(r.open));
  row('  longest main-thread task while opening', summary(r.openLongest));
  row('empty the trash (to "The trash is empty.")', summary(r.empty));
  row('  longest main-thread task while emptying', summary(r.emptyLongest));
  console.log('(a longest task of 0 ms: none reached the 50 ms the browser reports as long)');
});
