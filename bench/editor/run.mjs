// Block editor benchmark on a mixed page of 10,000 blocks (headings, marked paragraphs, lists, to-dos, quotes, code):
// keystroke to painted frame with the caret in the middle and at the end of the page, and time to the first 200
// blocks drawn and to the whole page drawn. Beside each, in the same run and on the same document: a bare
// ProseMirror view of the page schema with only the base keymap (no extensions of ours, no Yjs).

import { summary, withHarnessPage } from '../support/web.mjs';

const BLOCKS = Number(process.env.BENCH_BLOCKS ?? 10000);
const KEYS = Number(process.env.BENCH_KEYS ?? 60);
const MOUNTS = Number(process.env.BENCH_MOUNTS ?? 3);

const f = (n) => n.toFixed(1).padStart(8);
function row(label, editor, bare) {
  console.log(`${label.padEnd(44)} ${f(editor.p50)} ${f(editor.p95)} ms   bare ${f(bare.p50)} ${f(bare.p95)} ms`);
}

await withHarnessPage('editor', async (page, call) => {
  const h = (fn, ...args) => call('editor', fn, ...args);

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
  row('keystroke to painted frame, middle of page', summary(keys.middle.editor), summary(keys.middle.bare));
  row('keystroke to painted frame, end of page', summary(keys.end.editor), summary(keys.end.bare));
  row('first 200 blocks drawn', summary(mount.editor.first), summary(mount.bare.first));
  row('whole page drawn', summary(mount.editor.full), summary(mount.bare.full));
}, { viewport: { width: 1200, height: 800 } });
