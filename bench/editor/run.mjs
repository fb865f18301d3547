// Block editor benchmark on mixed pages of 300, 1,000, 3,000 and 10,000 blocks (headings, marked paragraphs, lists,
// to-dos, quotes, code): keystroke to painted frame with the caret in the middle and at the end of the page, the
// first keystroke right after opening (the first 200 blocks drawn, the rest not yet), time to the first 200
// blocks drawn and to the whole page drawn, and the longest frame while the rest of the page is drawn in idle time
// (the gaps between animation frames from the first 200 blocks on, at least 30 frames). Beside each, in the same run and on the same document: a bare
// ProseMirror view of the page schema with only the base keymap (no extensions of ours, no Yjs).
// Keystrokes are also timed with a heading at the top folded over the first half of the page, beside the bare view
// with the same blocks hidden by a style. Selecting every block (Escape, then Ctrl+A) and leaving that selection
// (Escape) are timed to their painted frames, beside the bare view selecting all its text (Ctrl+A) and collapsing
// that selection (ArrowLeft).
// The keystrokes are then timed again in a browser that draws a frame as soon as there is work: at 60 Hz a key waits
// for the next vsync, which hides a few milliseconds of work on short pages and rounds slow keys up a whole frame.

import { summary, UNTHROTTLED_FRAMES, withHarnessPage } from '../support/web.mjs';

const SIZES = (process.env.BENCH_BLOCKS ?? '300,1000,3000,10000').split(',').map(Number);
const KEYS = Number(process.env.BENCH_KEYS ?? 60);
const MOUNTS = Number(process.env.BENCH_MOUNTS ?? 3);

const f = (n) => n.toFixed(1).padStart(8);
function row(label, editor, bare) {
  console.log(`${label.padEnd(44)} ${f(editor.p50)} ${f(editor.p95)} ms   bare ${f(bare.p50)} ${f(bare.p95)} ms`);
}

const VIEWPORT = { width: 1200, height: 800 };

/** Keystroke timing on a harness page: `keysAt(kind, blocks, index)` types KEYS keys there and gives their times. */
function keyTiming(page, h) {
  const keyDrawn = (n) => page.waitForFunction((k) => window.harness.editor.benchKeySamples(0).then((s) => s.length >= k), n);
  const typeOne = async (i) => {
    await page.keyboard.type('x');
    await keyDrawn(i + 1);
  };
  const keysAt = async (kind, blocks, index, folded = false) => {
    await h('benchMountPage', kind, blocks, false, folded);
    // Typed once the page is idle after the caret lands, as when a person clicks and then types.
    await h('benchPlaceCaret', index, true);
    await h('benchStartKeys');
    for (let i = 0; i < KEYS; i++) await typeOne(i);
    return h('benchKeySamples', KEYS);
  };
  // Middle and end of the page, the bare view first at each place.
  const keysByPlace = async (blocks) => {
    const keys = {};
    for (const [where, index] of [['middle', Math.floor(blocks / 2)], ['end', blocks - 2]]) {
      keys[where] = { bare: await keysAt('bare', blocks, index), editor: await keysAt('editor', blocks, index) };
    }
    // A heading at the top folded over the first half of the page, typing three quarters down.
    const index = Math.floor((blocks * 3) / 4);
    keys.folded = { bare: await keysAt('bare', blocks, index, true), editor: await keysAt('editor', blocks, index, true) };
    return keys;
  };
  // A key pressed with the caret at the top of the page, from its key event (the last key of a chord) to its frame.
  const pressTimed = async (key) => {
    await h('benchStartKeys');
    await page.keyboard.press(key);
    return (await h('benchKeySamples', key.split('+').length)).at(-1);
  };
  const SELECT_ROUNDS = 5;
  // Every block selected and left again; the bare view's select-all and collapse in its place.
  const selectAll = async (blocks) => {
    const times = { editor: { select: [], leave: [] }, bare: { select: [], leave: [] } };
    for (const kind of ['bare', 'editor']) {
      await h('benchMountPage', kind, blocks);
      await h('benchPlaceCaret', 1, true);
      for (let round = 0; round < SELECT_ROUNDS; round++) {
        if (kind === 'editor') await page.keyboard.press('Escape');
        times[kind].select.push(await pressTimed('Control+a'));
        times[kind].leave.push(await pressTimed(kind === 'editor' ? 'Escape' : 'ArrowLeft'));
      }
    }
    return times;
  };
  return { typeOne, keysByPlace, selectAll };
}

await withHarnessPage('editor', async (page, call) => {
  const h = (fn, ...args) => call('editor', fn, ...args);
  const { typeOne, keysByPlace, selectAll } = keyTiming(page, h);

  // The longest gap between two animation frames from the first 200 blocks drawn until the whole page is.
  async function longestIdleFrame(kind, blocks) {
    await h('benchMountPage', kind, blocks, true);
    return page.evaluate(async (count) => {
      const drawn = () =>
        document.querySelector('[data-deferred]:not([data-drawn])') === null &&
        document.querySelectorAll('[data-node-type="blockContainer"]').length >= count;
      let last = await new Promise((resolve) => requestAnimationFrame(resolve));
      let longest = 0;
      for (let frames = 1; ; frames++) {
        const now = await new Promise((resolve) => requestAnimationFrame(resolve));
        longest = Math.max(longest, now - last);
        last = now;
        if (frames >= 30 && drawn()) return longest;
      }
    }, blocks);
  }

  for (const blocks of SIZES) {
    // Mounting, and the first key right after it, alternating the two so that both run under the same load.
    const mount = { editor: { first: [], full: [], key: [], idle: [] }, bare: { first: [], full: [], key: [], idle: [] } };
    for (let round = 0; round < MOUNTS; round++) {
      for (const kind of ['bare', 'editor']) {
        const { first200, full } = await h('benchMountPage', kind, blocks);
        mount[kind].first.push(first200);
        mount[kind].full.push(full);
        await h('benchMountPage', kind, blocks, true);
        await h('benchPlaceCaret', Math.min(100, blocks - 2));
        await h('benchStartKeys');
        await typeOne(0);
        mount[kind].key.push(...(await h('benchKeySamples', 1)));
        mount[kind].idle.push(await longestIdleFrame(kind, blocks));
      }
    }
    const keys = await keysByPlace(blocks);
    const selected = await selectAll(blocks);
    await h('benchTeardown');

    console.log(`mixed page of ${blocks} blocks; ${KEYS} keystrokes per place; ${MOUNTS} mounts each`);
    console.log(`${''.padEnd(44)} ${'p50'.padStart(8)} ${'p95'.padStart(8)}        ${'p50'.padStart(8)} ${'p95'.padStart(8)}`);
    row('keystroke to painted frame, middle of page', summary(keys.middle.editor), summary(keys.middle.bare));
    row('keystroke to painted frame, end of page', summary(keys.end.editor), summary(keys.end.bare));
    row('keystroke, first half of the page folded', summary(keys.folded.editor), summary(keys.folded.bare));
    row('every block selected (bare: all text)', summary(selected.editor.select), summary(selected.bare.select));
    row('that selection left (Escape; bare: ArrowLeft)', summary(selected.editor.leave), summary(selected.bare.leave));
    row('first keystroke after opening', summary(mount.editor.key), summary(mount.bare.key));
    row('first 200 blocks drawn', summary(mount.editor.first), summary(mount.bare.first));
    row('whole page drawn', summary(mount.editor.full), summary(mount.bare.full));
    row('longest frame while the rest is drawn', summary(mount.editor.idle), summary(mount.bare.idle));
  }
}, { viewport: VIEWPORT });

await withHarnessPage('editor-unthrottled', async (page, call) => {
  const h = (fn, ...args) => call('editor', fn, ...args);
  const { keysByPlace } = keyTiming(page, h);
  console.log(`frames drawn as soon as there is work (not held to 60 Hz); ${KEYS} keystrokes per place`);
  for (const blocks of SIZES) {
    const keys = await keysByPlace(blocks);
    await h('benchTeardown');
    row(`${blocks} blocks: keystroke to its frame, middle`, summary(keys.middle.editor), summary(keys.middle.bare));
    row(`${blocks} blocks: keystroke to its frame, end`, summary(keys.end.editor), summary(keys.end.bare));
    row(`${blocks} blocks: keystroke, first half folded`, summary(keys.folded.editor), summary(keys.folded.bare));
  }
}, { viewport: VIEWPORT, args: UNTHROTTLED_FRAMES });
