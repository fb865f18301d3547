// Typing into a long page in the real norvane (WebKitGTK under Xvfb, key events from xdotool at 75 characters a
// second, at the middle of the page once it has been typed into) beside a bare contenteditable holding the same
// drawn page with the same styles, in the same webview and run. For each: keystroke to painted frame (p50, p95) and
// how far the drawing falls behind the keys (median and worst over the keys, and when the last key is drawn after
// xdotool sent it). Then a long plain text pasted with Ctrl+V: when it is all in, when the first key typed after it
// lands, and the typing after it, beside the same text put in as plain paragraphs of an empty bare contenteditable
// from its paste event.
import { spawn, spawnSync } from 'node:child_process';
import { CARET_AT_END, PAGE_EDITOR as EDITOR, freshProfile, openWelcomePage, startDisplay, startHost, waitFor } from '../../tests/host/harness.mjs';

const SIZES = (process.env.BENCH_BLOCKS ?? '300,1000,3000,10000').split(',').filter(Boolean).map(Number);
// Paragraphs of the long paste (Ctrl+V of plain text from the X clipboard); 0 leaves it out.
const PASTE = Number(process.env.BENCH_PASTE ?? 40000);
const KEYS = Number(process.env.BENCH_KEYS ?? 150);
const DELAY_MS = 13; // about 75 characters a second

/** Mixed blocks as another application would paste them: headings, marked paragraphs, lists, quotes, code. */
function pageHtml(count) {
  const parts = [];
  for (let i = 0; i < count; i++) {
    const text = `Block ${i} the quick brown fox jumps over the lazy dog`;
    switch (i % 8) {
      case 0: parts.push(`<h2>${text}</h2>`); break;
      case 1: case 2: parts.push(`<p>${text} <strong>bold</strong></p>`); break;
      case 3: parts.push(`<ul><li>${text}</li></ul>`); break;
      case 4: parts.push(`<ol><li>${text}</li></ol>`); break;
      case 5: parts.push(`<p>${text} <em>leaning</em></p>`); break;
      case 6: parts.push(`<blockquote><p>${text}</p></blockquote>`); break;
      default: parts.push(`<pre><code>const x${i} = ${i};</code></pre>`);
    }
  }
  return parts.join('');
}

/** Script that gives the bare document the page's styles and a scrolling frame like the page screen's. */
function bareFrame(css) {
  return `
      const style = document.createElement('style');
      style.textContent = ${JSON.stringify(css)};
      document.head.append(style);
      document.body.innerHTML = '<div data-screen="page" style="height: 100vh; overflow: auto"></div>';`;
}

// Records, for each keydown, when the frame after it was painted (wall clock, as node's Date.now()).
const RECORDER = `
  window.__keys = [];
  window.addEventListener('keydown', (event) => {
    const t0 = performance.now();
    requestAnimationFrame(() => setTimeout(() => {
      const t1 = performance.now();
      window.__keys.push({ key: event.key, ms: t1 - t0, arrivedAt: performance.timeOrigin + t0, paintedAt: performance.timeOrigin + t1 });
    }, 0));
  }, true);
  // With BENCH_DEBUG, frame gaps too: a key drawn late by a busy page shows as long gaps.
  window.__gaps = [];
  let last = performance.now();
  const tick = () => { const now = performance.now(); window.__gaps.push(now - last); last = now; if (window.__gaps.length < 20000) requestAnimationFrame(tick); };
  if (${Boolean(process.env.BENCH_DEBUG)}) requestAnimationFrame(tick);
  return true;`;

/** Scrolls the root's page to its middle (far blocks may stand out of layout, so no block is scrolled to). */
const scrollToMiddle = (root) => `
  const scroller = (${root}).closest('[data-screen="page"]');
  scroller.scrollTop = (scroller.scrollHeight - scroller.clientHeight) / 2;
  return true;`;

/** Script that focuses `root` and puts a collapsed caret at `offset` in `node` (script expressions). */
const caretAt = (root, node, offset) => `
  (${root}).focus();
  const range = document.createRange();
  range.setStart(${node}, ${offset});
  range.collapse(true);
  getSelection().removeAllRanges();
  getSelection().addRange(range);`;

/** Puts the caret at the end of the text of the innermost block drawn across the middle of the window. */
const caretAtMiddle = (root) => `
  const root = ${root};
  const middle = innerHeight / 2;
  let block = null;
  for (const candidate of root.querySelectorAll('[data-node-type="blockContainer"]')) {
    const box = candidate.getBoundingClientRect();
    if (box.height > 0 && box.top <= middle && box.bottom > middle && candidate.textContent) block = candidate;
  }
  if (!block) throw new Error('no block across the middle of the window');
  const walker = document.createTreeWalker(block, NodeFilter.SHOW_TEXT);
  let last = null;
  while (walker.nextNode()) if (walker.currentNode.parentElement.isContentEditable) last = walker.currentNode;
  if (!last) throw new Error('the block across the middle of the window is not editable');
  ${caretAt('root', 'last', 'last.length')}
  return true;`;

/** Puts the caret in the middle of the page once what scrolled into view is drawn. */
async function placeCaret(host, root) {
  await host.eval(scrollToMiddle(root));
  await new Promise((r) => setTimeout(r, 500));
  await host.eval(caretAtMiddle(root));
}

// The page's styles, to draw the bare view alike.
const PAGE_CSS = `return [...document.styleSheets].map((s) => { try { return [...s.cssRules].map((r) => r.cssText).join('\\n'); } catch { return ''; } }).join('\\n')`;

function xdotool(env, ...args) {
  return spawnSync('xdotool', args, { env: { ...process.env, ...env }, timeout: 20000 }).stdout.toString().trim();
}

// The letters typed at each size, looked for in the page afterwards.
const TYPED = 'abcdefghij'.repeat(Math.ceil(KEYS / 10)).slice(0, KEYS);

/** Types KEYS letters through X into the focused window; answers when the typing began and ended. */
async function typeKeys(env) {
  const started = Date.now();
  const child = spawn('xdotool', ['type', '--delay', String(DELAY_MS), TYPED], { env: { ...process.env, ...env }, stdio: 'ignore' });
  await new Promise((r) => child.on('exit', r));
  return { started, ended: Date.now() };
}

async function measure(host, display, root) {
  await host.eval(RECORDER);
  const window = xdotool(display.env, 'search', '--onlyvisible', '--pid', String(host.child.pid)).split('\n')[0];
  xdotool(display.env, 'windowactivate', '--sync', window);
  xdotool(display.env, 'windowfocus', '--sync', window);
  await new Promise((r) => setTimeout(r, 300));
  await host.eval(`return (${root}).focus(), true`);
  const { started, ended } = await typeKeys(display.env);
  const keys = await waitFor(async () => {
    const k = await host.eval('return window.__keys');
    return k.length >= KEYS && k;
  }, { timeout: 120000, what: 'every key drawn' });
  // A key the page did not take costs nothing to draw: the figures hold only for text that went in.
  await waitFor(() => host.eval(`return (${root}).textContent.includes(${JSON.stringify(TYPED)})`), { timeout: 30000, what: 'the typed text in the page' });
  // xdotool sends at an even pace; key i leaves it about i/KEYS of the way from start to end.
  const period = (ended - started) / KEYS;
  const behind = keys.map((k, i) => k.paintedAt - (started + (i + 1) * period));
  const arrival = keys.map((k, i) => k.arrivedAt - (started + (i + 1) * period));
  if (process.env.BENCH_DEBUG) {
    const gaps = await host.eval('return window.__gaps');
    console.log('arrival behind p50/max', pct(arrival, 0.5).toFixed(0), Math.max(...arrival).toFixed(0), 'frames', gaps.length, 'gaps>50', gaps.filter((g) => g > 50).length, 'max gap', Math.max(...gaps).toFixed(0), 'sum>50', gaps.filter((g) => g > 50).reduce((a, b) => a + b, 0).toFixed(0));
  }
  return { frame: keys.map((k) => k.ms), behind, last: keys[keys.length - 1].paintedAt - ended };
}

const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];
const f = (n) => n.toFixed(0).padStart(6);

async function oneSize(display, count) {
  const profile = freshProfile();
  const host = await startHost({ profile, env: display.env });
  try {
    await openWelcomePage(host);
    // The blocks arrive as a paste at the end of the welcome page, then the page is opened afresh.
    await host.eval(`
      ${CARET_AT_END}
      const data = new DataTransfer();
      data.setData('text/html', ${JSON.stringify(pageHtml(count))});
      data.setData('text/plain', 'x');
      root.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      return true;`);
    const blocks = `${EDITOR}?.querySelectorAll('[data-node-type="blockContainer"]').length ?? 0`;
    await waitFor(async () => (await host.eval(`return ${blocks}`)) >= count, { what: 'the pasted blocks', timeout: 120000 });
    await new Promise((r) => setTimeout(r, 1500)); // written to the store
    await host.eval(`window.__oldPage = true; setTimeout(() => location.reload(), 0); return true`);
    await waitFor(async () => (await host.eval(`return !window.__oldPage && (${blocks}) >= ${count}`).catch(() => false)) === true,
      { what: 'the page after the reload', timeout: 120000 });
    await new Promise((r) => setTimeout(r, 1500));
    const total = await host.eval(`return ${blocks}`);
    // Far blocks are drawn for editing only once the page has been typed into (before, they stay plain drawings a
    // caret cannot type into): a letter at the top first, as a person who writes and then scrolls on.
    await host.eval(`
      const root = ${EDITOR};
      const first = root.querySelector('[data-node-type="blockContainer"]');
      const walker = document.createTreeWalker(first, NodeFilter.SHOW_TEXT);
      // Past the collapse button's arrow.
      while (walker.nextNode() && !walker.currentNode.parentElement.isContentEditable);
      ${caretAt('root', 'walker.currentNode', 0)}
      document.execCommand('insertText', false, 'x');
      return true;`);
    await placeCaret(host, EDITOR);
    const editor = await measure(host, display, EDITOR);

    // The same page as drawn, with the page's styles, in a document with no script of its own.
    const css = await host.eval(PAGE_CSS);
    const html = await host.eval(`return ${EDITOR}.outerHTML`);
    await host.bare();
    await host.eval(`
      ${bareFrame(css)}
      document.body.firstChild.innerHTML = ${JSON.stringify(html)};
      document.querySelector('.page-editor').setAttribute('contenteditable', 'true');
      // Every block as drawn, none of the editor's placeholder measures (folding, runs out of layout, fixed heights).
      for (const deferred of document.querySelectorAll('[data-deferred]')) {
        for (const name of ['contenteditable', 'style', 'data-deferred', 'data-drawn', 'data-folded', 'data-out', 'data-run']) deferred.removeAttribute(name);
      }
      return true;`);
    await placeCaret(host, `document.querySelector('.page-editor')`);
    const bare = await measure(host, display, `document.querySelector('.page-editor')`);
    return { count: total, editor, bare };
  } finally {
    await host.stop();
    profile.remove();
  }
}

// From the paste event on: when the paste is all in (`done`: the editor's document holds it, or the browser's own
// paste has put it in) and when the first "z" typed after it is in the caret's text and drawn (`landed`).
const PASTE_RECORDER = (count) => `
  window.__paste = { at: NaN, done: NaN, landed: NaN };
  const paste = window.__paste;
  // The editor's top-level blocks, drawn or standing as placeholders; the bare view has no block group.
  const group = () => document.querySelector('.page-editor [data-node-type="blockGroup"]');
  const blocks = () => group()?.childElementCount ?? 0;
  const wanted = blocks() + ${count};
  window.addEventListener('paste', () => {
    paste.at = performance.now();
    // The browser's own paste is done when its event's default action is.
    if (!group()) setTimeout(() => (paste.done = performance.now() - paste.at), 0);
  }, true);
  const watch = () => {
    if (!Number.isNaN(paste.done)) return;
    if (!Number.isNaN(paste.at) && blocks() >= wanted) paste.done = performance.now() - paste.at;
    else requestAnimationFrame(watch);
  };
  if (group()) requestAnimationFrame(watch);
  window.addEventListener('keydown', () => {
    requestAnimationFrame(() => setTimeout(() => {
      const node = getSelection().anchorNode;
      if (Number.isNaN(paste.landed) && !Number.isNaN(paste.at) && (node?.textContent ?? '').includes('z')) paste.landed = performance.now() - paste.at;
    }, 0));
  }, true);
  return true;`;

function pasteText(count) {
  return Array.from({ length: count }, (_, i) => 'Pasted paragraph ' + (i + 1) + ' of a long note').join('\n\n');
}

/** Pastes the X clipboard with Ctrl+V into the focused root, then types "z" until one lands; answers the paste's times. */
async function pasteAndType(host, display, root, count) {
  await host.eval(PASTE_RECORDER(count));
  const window = xdotool(display.env, 'search', '--onlyvisible', '--pid', String(host.child.pid)).split('\n')[0];
  xdotool(display.env, 'windowactivate', '--sync', window);
  xdotool(display.env, 'windowfocus', '--sync', window);
  await host.eval(`return (${root}).focus(), true`);
  const step = (what) => process.env.BENCH_DEBUG && console.error(new Date().toISOString(), what);
  step('ctrl+v');
  xdotool(display.env, 'key', 'ctrl+v');
  await waitFor(() => host.eval('return !Number.isNaN(window.__paste.at)'), { what: 'the paste event', timeout: 120000 });
  step('paste event');
  // Keys typed while the page cannot take them are lost, as they would be for a person.
  const typing = spawn('xdotool', ['type', '--delay', '50', 'z'.repeat(4000)], { env: { ...process.env, ...display.env }, stdio: 'ignore' });
  try {
    await waitFor(() => host.eval('return !Number.isNaN(window.__paste.landed)'), { what: 'a key after the paste', timeout: 200000, interval: 100 });
  } finally {
    typing.kill();
  }
  step('landed');
  await waitFor(() => host.eval('return !Number.isNaN(window.__paste.done)'), { what: 'the whole paste', timeout: 200000, interval: 100 });
  step('done');
  await new Promise((r) => setTimeout(r, 1000));
  return host.eval('return window.__paste');
}

/** The long paste into the welcome page's end in norvane, then into an empty bare contenteditable; typing after each. */
async function pasteCase(display, count) {
  const clipboard = spawn('xclip', ['-selection', 'clipboard', '-i'], { env: { ...process.env, ...display.env }, stdio: ['pipe', 'ignore', 'ignore'] });
  clipboard.stdin.end(pasteText(count));
  const profile = freshProfile();
  const host = await startHost({ profile, env: display.env });
  try {
    await openWelcomePage(host);
    await new Promise((r) => setTimeout(r, 1500));
    const css = await host.eval(PAGE_CSS);
    await host.eval(`${CARET_AT_END} return true;`);
    const editorPaste = await pasteAndType(host, display, EDITOR, count);
    const pastedBlocks = await host.eval(`return ${EDITOR}.querySelector('[data-node-type="blockGroup"]').childElementCount`);
    if (pastedBlocks < count) throw new Error(`the editor holds ${pastedBlocks} top-level blocks after the paste`);
    const editor = await measure(host, display, EDITOR);

    await host.bare();
    await host.eval(`
      ${bareFrame(css)}
      document.body.firstChild.innerHTML = '<div class="page-editor" contenteditable="true"><p><br></p></div>';
      const root = document.querySelector('.page-editor');
      // The webview's own paste puts nothing into this document; the pasted text goes in as plain paragraphs.
      root.addEventListener('paste', (event) => {
        event.preventDefault();
        const paragraphs = event.clipboardData.getData('text/plain').split('\\n\\n');
        const fragment = document.createDocumentFragment();
        for (const text of paragraphs) {
          const paragraph = document.createElement('p');
          paragraph.textContent = text;
          fragment.append(paragraph);
        }
        root.replaceChildren(fragment);
        const end = document.createRange();
        end.selectNodeContents(root.lastChild);
        end.collapse(false);
        getSelection().removeAllRanges();
        getSelection().addRange(end);
      });
      ${caretAt('root', 'root.firstChild', 0)}
      return true;`);
    const barePaste = await pasteAndType(host, display, `document.querySelector('.page-editor')`, count);
    const pastedChars = await host.eval(`return document.querySelector('.page-editor').textContent.length`);
    if (pastedChars < pasteText(count).length * 0.9) throw new Error(`the bare paste holds ${pastedChars} characters`);
    const bare = await measure(host, display, `document.querySelector('.page-editor')`);
    return { editor, bare, editorPaste, barePaste };
  } finally {
    await host.stop();
    profile.remove();
    clipboard.kill();
  }
}

const display = await startDisplay();
try {
  if (SIZES.length > 0) {
    console.log(`typing ${KEYS} keys at ${Math.round(1000 / DELAY_MS)}/s in the middle of a mixed page (xdotool), norvane beside a bare contenteditable`);
    console.log(`${'blocks'.padStart(6)}  ${'frame p50'.padStart(9)} ${'p95'.padStart(6)} ${'behind p50'.padStart(10)} ${'max'.padStart(6)} ${'last'.padStart(6)} ms`);
  }
  for (const count of SIZES) {
    const { count: total, editor, bare } = await oneSize(display, count);
    for (const [label, m] of [['norvane', editor], ['bare', bare]]) {
      console.log(`${String(total).padStart(6)}  ${f(pct(m.frame, 0.5)).padStart(9)} ${f(pct(m.frame, 0.95))} ${f(pct(m.behind, 0.5)).padStart(10)} ${f(Math.max(...m.behind))} ${f(m.last)}   ${label}`);
    }
  }
  if (PASTE > 0) {
    const { editor, bare, editorPaste, barePaste } = await pasteCase(display, PASTE);
    console.log(`Ctrl+V of ${PASTE} paragraphs of plain text (${(pasteText(PASTE).length / 1e6).toFixed(1)} MB), then ${KEYS} keys at ${Math.round(1000 / DELAY_MS)}/s; norvane (end of the welcome page) beside a bare contenteditable`);
    console.log(`${''.padStart(8)} ${'in'.padStart(7)} ${'editable'.padStart(9)} ${'frame p50'.padStart(9)} ${'p95'.padStart(6)} ${'behind p50'.padStart(10)} ${'max'.padStart(6)} ms`);
    for (const [label, timing, m] of [['norvane', editorPaste, editor], ['bare', barePaste, bare]]) {
      console.log(`${label.padEnd(8)} ${f(timing.done).padStart(7)} ${f(timing.landed).padStart(9)} ${f(pct(m.frame, 0.5)).padStart(9)} ${f(pct(m.frame, 0.95))} ${f(pct(m.behind, 0.5)).padStart(10)} ${f(Math.max(...m.behind))}`);
    }
  }
} finally {
  display.stop();
}
