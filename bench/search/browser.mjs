// Keystroke to searchable in Chromium, over the whole road of an edit: the page document held by the document
// manager, its write to the store client, the append in the data worker over OPFS, the indexer's 1500 ms page delay
// and the search call back. Beside it, in the same page and run, a bare 1500 ms timer: the floor of that delay.

import { summary, withHarnessPage } from '../support/web.mjs';

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 8);

const f = (n) => n.toFixed(1).padStart(8) + ' ms';
await withHarnessPage('search', async (page, call) => {
  const h = (fn, ...args) => call('search', fn, ...args);
  await h('openStore');
  await h('addPage', 'bench', 'typed', 'Typed page');
  await h('writeParagraph', 'bench', 'typed', 'start');
  await h('msUntilFound', 'bench', 'start', 'typed', 20000);
  const keystrokes = [];
  const timers = [];
  for (let i = 0; i < ROUNDS; i++) {
    keystrokes.push(await h('benchKeystroke', 'bench', 'typed', `word${i}q`));
    timers.push(await h('benchTimer', 1500));
  }
  const typed = summary(keystrokes);
  const floor = summary(timers);
  console.log('\nkeystroke to searchable in Chromium (document manager, store client, data worker over OPFS)');
  console.log(`  keystroke to hit p50 ${f(typed.p50)} max ${f(typed.max)}   | bare 1500 ms timer p50 ${f(floor.p50)} max ${f(floor.max)}`);
});
