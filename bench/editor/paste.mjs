// A long plain text pasted into an empty page (BENCH_PASTE paragraphs, default 40,000, about 1.3 MB of text): time
// from the paste to the first keystroke that lands in the page and is drawn (keys are typed one after another from
// the paste on), to the whole paste in the document, then keystroke to painted frame for the keys after it. The
// page editor runs on a page of the real store; beside it, in the same run, a bare ProseMirror view of the page
// schema pasting the same text through ProseMirror's own plain-text paste. After each paste, the time to find the
// caret at the page's end as positions in the fragment, beside y-prosemirror's own walk on the same state.

import { summary, withHarnessPage } from '../support/web.mjs';

const PARAGRAPHS = Number(process.env.BENCH_PASTE ?? 40000);
const KEYS = Number(process.env.BENCH_KEYS ?? 60);
const ROUNDS = Number(process.env.BENCH_PASTE_ROUNDS ?? 2);

const f = (n) => n.toFixed(1).padStart(8);

await withHarnessPage('paste', async (page, call) => {
  const h = (fn, ...args) => call('paste-bench', fn, ...args);
  const e = (fn, ...args) => call('editor', fn, ...args);
  const out = { editor: { landed: [], done: [], keys: [] }, bare: { landed: [], done: [], keys: [] } };
  const lookups = { ours: [], walk: [] };
  for (let round = 0; round < ROUNDS; round++) {
    for (const kind of ['bare', 'editor']) {
      await h('open', kind, `paste${round}`);
      await h('paste', PARAGRAPHS);
      // Keys queue behind whatever the page is doing; those typed while it cannot take them are lost.
      for (let typed = 0; Number.isNaN((await h('timings')).landed); typed++) {
        if (typed > 100000) throw new Error('no key landed after the paste');
        await page.keyboard.type('z');
      }
      while (Number.isNaN((await h('timings')).done)) await page.waitForTimeout(20);
      const { landed, done } = await h('timings');
      out[kind].landed.push(landed);
      out[kind].done.push(done);
      await e('benchStartKeys');
      for (let i = 0; i < KEYS; i++) {
        await page.keyboard.type('x');
        await page.waitForFunction((k) => window.harness.editor.benchKeySamples(0).then((s) => s.length >= k), i + 1);
      }
      out[kind].keys.push(...(await e('benchKeySamples', KEYS)));
      if (kind === 'editor') {
        const { ours, walk } = await h('selectionLookup', 21);
        lookups.ours.push(ours);
        lookups.walk.push(walk);
      }
      const blocks = await h('topLevelCount');
      if (blocks < PARAGRAPHS) throw new Error(`${kind}: ${blocks} blocks after pasting ${PARAGRAPHS}`);
    }
  }
  await h('teardown');
  console.log(`paste of ${PARAGRAPHS} paragraphs of plain text into an empty page; ${ROUNDS} pastes, ${KEYS} keystrokes after each`);
  console.log(`${''.padEnd(44)} ${'min'.padStart(8)} ${'max'.padStart(8)}        ${'min'.padStart(8)} ${'max'.padStart(8)}`);
  for (const [label, key] of [
    ['paste to first keystroke drawn', 'landed'],
    ['paste to whole paste in the document', 'done'],
  ]) {
    const a = summary(out.editor[key]);
    const b = summary(out.bare[key]);
    console.log(`${label.padEnd(44)} ${f(a.min)} ${f(a.max)} ms   bare ${f(b.min)} ${f(b.max)} ms`);
  }
  const a = summary(out.editor.keys);
  const b = summary(out.bare.keys);
  console.log(`${'keystroke to painted frame after the paste'.padEnd(44)} ${f(a.p50)} ${f(a.p95)} ms   bare ${f(b.p50)} ${f(b.p95)} ms (p50, p95)`);
  const o = summary(lookups.ours);
  const w = summary(lookups.walk);
  console.log(`${'the selection as positions, caret at the end'.padEnd(44)} ${f(o.min)} ${f(o.max)} ms   y-prosemirror's walk ${f(w.min)} ${f(w.max)} ms (median of 21 calls per paste)`);
}, { viewport: { width: 1200, height: 800 } });
