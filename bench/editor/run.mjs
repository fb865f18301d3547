// Block editor benchmark on a mixed page of 10,000 blocks (headings, marked paragraphs, lists, to-dos, quotes, code):
// keystroke to painted frame with the caret in the middle and at the end of the page, and time to the first 200
// blocks drawn and to the whole page drawn. Beside each, in the same run and on the same document: a bare
// ProseMirror view of the page schema with only the base keymap (no extensions of ours, no Yjs).

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { launchChromium, repo, serve } from '../support/web.mjs';

const BLOCKS = Number(process.env.BENCH_BLOCKS ?? 10000);
const KEYS = Number(process.env.BENCH_KEYS ?? 60);
const MOUNTS = Number(process.env.BENCH_MOUNTS ?? 3);


function stats(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { p50: at(0.5), p95: at(0.95), max: sorted.at(-1) };
}

const f = (n) => n.toFixed(1).padStart(8);
function row(label, editor, bare) {
  console.log(`${label.padEnd(44)} ${f(editor.p50)} ${f(editor.p95)} ms   bare ${f(bare.p50)} ${f(bare.p95)} ms`);
}

const base = mkdtempSync(join(tmpdir(), 'norvane-bench-editor-'));
const { url, server } = await serve(join(repo, 'web/dist-harness'));
const context = await launchChromium(join(base, 'profile'), { viewport: { width: 1200, height: 800 } });
try {
  const page = await context.newPage();
  await page.goto(url + '/');
  await page.waitForSelector('body[data-ready="1"]', { state: 'attached' });
  const h = (fn, ...args) => page.evaluate(([fn, args]) => window.harness.editor[fn](...args), [fn, args]);

  // Mounting, alternating the two so that both run under the same load.
  const mount = { editor: { first: [], full: [] }, bare: { first: [], full: [] } };
  for (let round = 0; round < MOUNTS; round++) {
    for (const kind of ['bare', 'editor']) {
      const { first200, full } = await h('benchMountPage', kind, BLOCKS);
      mount[kind].first.push(first200);
      mount[kind].full.push(full);
    }
  }

  async function keystrokes(kind, index) {
    await h('benchMountPage', kind, BLOCKS);
    await h('benchPlaceCaret', index);
    await h('benchStartKeys');
    for (let i = 0; i < KEYS; i++) {
      await page.keyboard.type('x');
      await page.waitForFunction((n) => window.harness.editor.benchKeySamples(0).then((s) => s.length >= n), i + 1);
    }
    return h('benchKeySamples', KEYS);
  }
  const keys = {};
  for (const [where, index] of [['middle', Math.floor(BLOCKS / 2)], ['end', BLOCKS - 2]]) {
    keys[where] = { bare: await keystrokes('bare', index), editor: await keystrokes('editor', index) };
  }
  await h('benchTeardown');

  console.log(`mixed page of ${BLOCKS} blocks; ${KEYS} keystrokes per place; ${MOUNTS} mounts each`);
  console.log(`${''.padEnd(44)} ${'p50'.padStart(8)} ${'p95'.padStart(8)}        ${'p50'.padStart(8)} ${'p95'.padStart(8)}`);
  row('keystroke to painted frame, middle of page', stats(keys.middle.editor), stats(keys.middle.bare));
  row('keystroke to painted frame, end of page', stats(keys.end.editor), stats(keys.end.bare));
  row('first 200 blocks drawn', stats(mount.editor.first), stats(mount.bare.first));
  row('whole page drawn', stats(mount.editor.full), stats(mount.bare.full));
} finally {
  await context.close();
  server.close();
  rmSync(base, { recursive: true, force: true });
}
