// Rich block benchmark in Chromium: a 5,000-line code block from mount to highlighted and keystroke to painted
// frame, beside the highlighter alone on the same text; 200 equations from mount to all drawn, beside KaTeX alone
// on the same sources. Every figure comes from the same run.

import { summary, withHarnessPage } from '../support/web.mjs';

const LINES = Number(process.env.BENCH_LINES ?? 5000);
const EQUATIONS = Number(process.env.BENCH_EQUATIONS ?? 200);
const KEYS = Number(process.env.BENCH_KEYS ?? 40);
const MOUNTS = Number(process.env.BENCH_MOUNTS ?? 5);

const f = (n) => n.toFixed(1).padStart(8);
const row = (label, ours, alone, aloneLabel) =>
  console.log(`${label.padEnd(40)} ${f(ours.p50)} ${f(ours.p95)} ms   ${aloneLabel.padEnd(16)} ${f(alone.p50)} ${f(alone.p95)} ms`);

await withHarnessPage('rich-blocks', async (page, call) => {
  const h = (fn, ...args) => call('rich-bench', fn, ...args);

  const mounts = [];
  const alone = [];
  for (let i = 0; i < MOUNTS; i++) {
    mounts.push(await h('mountCode', LINES));
    alone.push(...(await h('highlighterAlone', LINES, 1)));
  }
  async function keystrokes(language) {
    await h('mountCode', LINES, language);
    await h('caretInCode');
    await h('startKeys');
    for (let i = 0; i < KEYS; i++) {
      await page.keyboard.type('x');
      await page.waitForFunction((n) => window.harness['rich-bench'].keyCount() >= n, i + 1);
    }
    return h('keyTimes');
  }
  const keys = await keystrokes('typescript');
  // The same block as plain text: what a keystroke costs the editor without any highlighting.
  const plainKeys = await keystrokes(null);

  const equations = [];
  const katex = [];
  for (let i = 0; i < MOUNTS; i++) {
    equations.push(await h('mountEquations', EQUATIONS));
    katex.push(await h('katexAlone', EQUATIONS));
  }

  console.log(`code block of ${LINES} lines; ${KEYS} keystrokes; ${EQUATIONS} equations; ${MOUNTS} mounts each`);
  console.log(`${''.padEnd(40)} ${'p50'.padStart(8)} ${'p95'.padStart(8)}      ${''.padEnd(16)} ${'p50'.padStart(8)} ${'p95'.padStart(8)}`);
  row('code block, mount to highlighted', summary(mounts), summary(alone), 'highlighter');
  row('code block, keystroke to painted frame', summary(keys), summary(alone), 'highlighter');
  row('plain-text block, keystroke to painted frame', summary(plainKeys), summary(alone), 'highlighter');
  row(`${EQUATIONS} equations, mount to all drawn`, summary(equations), summary(katex), 'KaTeX alone');
}, { viewport: { width: 1200, height: 800 } });
