// Keystroke to searchable in Chromium, over the whole road of an edit: the page document held by the document
// manager, its write to the store client, the append in the data worker over OPFS, the indexer's 1500 ms page delay
// and the search call back. Beside it, in the same page and run, a bare 1500 ms timer: the floor of that delay.

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { launchChromium, repo, serve } from '../support/web.mjs';

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 8);


function stats(times) {
  const sorted = [...times].sort((a, b) => a - b);
  return { p50: sorted[Math.floor(0.5 * sorted.length)], max: sorted[sorted.length - 1] };
}

const f = (n) => n.toFixed(1).padStart(8) + ' ms';
const base = mkdtempSync(join(tmpdir(), 'norvane-bench-search-'));
const { url, server } = await serve(join(repo, 'web/dist-harness'));
const context = await launchChromium(join(base, 'profile'));
try {
  const page = await context.newPage();
  await page.goto(url + '/');
  await page.waitForSelector('body[data-ready="1"]', { state: 'attached' });
  const h = (fn, ...args) => page.evaluate(([fn, args]) => window.harness.search[fn](...args), [fn, args]);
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
  const typed = stats(keystrokes);
  const floor = stats(timers);
  console.log('\nkeystroke to searchable in Chromium (document manager, store client, data worker over OPFS)');
  console.log(`  keystroke to hit p50 ${f(typed.p50)} max ${f(typed.max)}   | bare 1500 ms timer p50 ${f(floor.p50)} max ${f(floor.max)}`);
} finally {
  await context.close();
  server.close();
  rmSync(base, { recursive: true, force: true });
}
