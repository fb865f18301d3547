// A 10,000-row table and a 10,000-card board in Chromium: first render and a scroll from top to bottom (mounted
// rows, longest main-thread task, longest gap between frames) and one card dragged to the next lane, beside the list virtualiser alone drawing the same
// rows as plain text in the same run.

import { summary, withHarnessPage } from '../support/web.mjs';

const COUNT = Number(process.env.BENCH_ROWS ?? 10000);
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 5);

const f = (n) => n.toFixed(1).padStart(8);
function row(label, values, unit = 'ms') {
  const s = summary(values);
  console.log(`${label.padEnd(52)} ${f(s.min)} ${unit} ${f(s.p50)} ${unit} ${f(s.p90)} ${unit}`);
}

await withHarnessPage('database-screens', async (page) => {
  const round = (kind) => page.evaluate(([k, n]) => window.harness.databases.benchTable(k, n), [kind, COUNT]);
  const board = () => page.evaluate((n) => window.harness.databases.benchBoard(n), COUNT);
  await round('table'); // warm-up
  console.log(`database screens: ${COUNT} rows; ${ROUNDS} rounds`);
  console.log(`${''.padEnd(52)} ${'min'.padStart(11)} ${'p50'.padStart(11)} ${'p90'.padStart(11)}`);
  for (const kind of ['plain', 'table', 'wrap']) {
    const rounds = [];
    for (let i = 0; i < ROUNDS; i++) rounds.push(await round(kind));
    const name = { plain: 'baseline: virtualiser alone, plain text', table: 'table', wrap: 'table, wrapped cells' }[kind];
    row(`${name}: first render`, rounds.map((r) => r.render.ms));
    row(`  longest task`, rounds.map((r) => r.render.longest));
    row(`${name}: scroll top to bottom`, rounds.map((r) => r.scroll.ms));
    row(`  longest task`, rounds.map((r) => r.scroll.longest));
    row(`  longest frame gap`, rounds.map((r) => r.scroll.gap));
    row(`  most rows mounted`, rounds.map((r) => r.mounted), 'rw');
  }
  const boards = [];
  for (let i = 0; i < ROUNDS; i++) boards.push(await board());
  row('baseline: virtualiser alone, the cards as plain text', boards.map((b) => b.baseline.ms));
  row('board: first render', boards.map((b) => b.render.ms));
  row('  longest task', boards.map((b) => b.render.longest));
  row('  cards drawn', boards.map((b) => b.cards), 'cd');
  row('board: one card dragged to the next lane', boards.map((b) => b.drag.ms));
  row('  longest task', boards.map((b) => b.drag.longest));
  row('  longest frame gap', boards.map((b) => b.drag.gap));
  if (boards.some((b) => !b.moved)) console.log('  a dragged card did not land in the next lane');
});
