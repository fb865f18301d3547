// Other people's carets on a long page: keystroke to painted frame with the caret at the end of pages of 3,000 and
// 10,000 paragraphs, with another person's caret drawn a few blocks above, beside the same editor with a presence
// nobody else is on and without a presence, alternating the three in each round so that all run under the same
// load; and what finding the caret's place to share it takes, which is done at most once per presence interval.

import { summary, withHarnessPage } from '../support/web.mjs';

const SIZES = (process.env.BENCH_BLOCKS ?? '3000,10000').split(',').map(Number);
const KEYS = Number(process.env.BENCH_KEYS ?? 40);
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 3);
const MODES = ['none', 'alone', 'present'];
const LABELS = { none: 'no presence', alone: 'nobody else there', present: 'another person there' };

const f = (n) => n.toFixed(2).padStart(8);

await withHarnessPage('presence', async (page, call) => {
  const h = (fn, ...args) => call('presence-bench', fn, ...args);
  for (const blocks of SIZES) {
    const keys = { none: [], alone: [], present: [] };
    let share = [];
    for (let round = 0; round < ROUNDS; round++) {
      for (const mode of MODES) {
        await h('mount', blocks, mode);
        if (mode === 'present' && !(await h('remoteCaretShown'))) throw new Error("the other person's caret is not drawn");
        await h('startKeys');
        for (let i = 0; i < KEYS; i++) {
          await page.keyboard.type('x');
          await page.waitForFunction((k) => window.harness['presence-bench'].keySamples(0).then((s) => s.length >= k), i + 1);
        }
        keys[mode].push(...(await h('keySamples', KEYS)));
        if (mode === 'present') share = share.concat(await h('timeCaretShare', 20));
      }
    }
    console.log(`${blocks} paragraphs, caret at the end: keystroke to painted frame (p50, p95)`);
    for (const mode of MODES) {
      const s = summary(keys[mode]);
      console.log(`  ${LABELS[mode].padEnd(24)} ${f(s.p50)} ${f(s.p95)} ms`);
    }
    const s = summary(share);
    console.log(`  finding the caret's place to share it     ${f(s.p50)} ${f(s.p95)} ms (at most once per 100 ms)`);
  }
  await h('teardown');
});
