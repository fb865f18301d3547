// Page media benchmark in Chromium: a page with a cover, an icon and 100 stored images, from opening to all drawn,
// beside 100 image elements on object URLs of the same blobs on a bare page; `newPageFromTemplate` of a 1,000-block
// template beside `templateCopy` alone. Every figure comes from the same run.

import { summary, withHarnessPage } from '../support/web.mjs';

const IMAGES = Number(process.env.BENCH_IMAGES ?? 100);
const BLOCKS = Number(process.env.BENCH_TEMPLATE_BLOCKS ?? 1000);
const RUNS = Number(process.env.BENCH_RUNS ?? 5);

const f = (n) => n.toFixed(1).padStart(8);
const row = (label, ours, alone, aloneLabel) =>
  console.log(`${label.padEnd(44)} ${f(ours.p50)} ${f(ours.p95)} ms   ${aloneLabel.padEnd(22)} ${f(alone.p50)} ${f(alone.p95)} ms`);

await withHarnessPage('page-media', async (_page, call) => {
  const h = (fn, ...args) => call('page-media', fn, ...args);
  await h('prepare', IMAGES);
  const opened = [];
  const bare = [];
  for (let i = 0; i < RUNS; i++) {
    opened.push(await h('openMediaPage', i));
    bare.push(await h('bareImages'));
  }
  const templates = await h('templateRuns', BLOCKS, RUNS);

  console.log(`${IMAGES} stored images with a cover and an icon; a template of ${BLOCKS} blocks; ${RUNS} runs each`);
  console.log(`${''.padEnd(44)} ${'p50'.padStart(8)} ${'p95'.padStart(8)}      ${''.padEnd(22)} ${'p50'.padStart(8)} ${'p95'.padStart(8)}`);
  row('page with cover, icon and images, to drawn', summary(opened), summary(bare), 'bare <img> on blob URLs');
  row('newPageFromTemplate', summary(templates.page), summary(templates.copy), 'templateCopy alone');
}, { viewport: { width: 1200, height: 800 } });
