// Typing into a long page in the real norvane (WebKitGTK under Xvfb, key events from xdotool at 75 characters a
// second) beside a bare contenteditable holding the same drawn page with the same styles, in the same webview and
// run. For each: keystroke to painted frame (p50, p95) and how far the drawing falls behind the keys (median and
// worst over the keys, and when the last key is drawn after xdotool sent it).
import { spawn, spawnSync } from 'node:child_process';
import { freshProfile, startDisplay, startHost, waitFor } from '../../tests/host/harness.mjs';

const SIZES = (process.env.BENCH_BLOCKS ?? '300,1000,3000').split(',').map(Number);
const KEYS = Number(process.env.BENCH_KEYS ?? 150);
const DELAY_MS = 13; // about 75 characters a second

const EDITOR = `document.querySelector('[data-screen="page"] .page-editor')`;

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

/** Puts the caret at the end of the text of the top-level block at `index` of the editable root. */
const placeCaret = (root, index) => `
  const root = ${root};
  const block = root.querySelectorAll('[data-node-type="blockContainer"]')[${index}];
  block.scrollIntoView({ block: 'center' });
  const walker = document.createTreeWalker(block, NodeFilter.SHOW_TEXT);
  let last = null;
  while (walker.nextNode()) last = walker.currentNode;
  root.focus();
  const range = document.createRange();
  range.setStart(last, last.length);
  range.collapse(true);
  getSelection().removeAllRanges();
  getSelection().addRange(range);
  return true;`;

function xdotool(env, ...args) {
  return spawnSync('xdotool', args, { env: { ...process.env, ...env }, timeout: 20000 }).stdout.toString().trim();
}

/** Types KEYS letters through X into the focused window; answers when the typing began and ended. */
async function typeKeys(env) {
  const text = 'abcdefghij'.repeat(Math.ceil(KEYS / 10)).slice(0, KEYS);
  const started = Date.now();
  const child = spawn('xdotool', ['type', '--delay', String(DELAY_MS), text], { env: { ...process.env, ...env }, stdio: 'ignore' });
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
    await host.ready();
    await waitFor(async () => (await host.eval(`return !!document.querySelector('[data-screen="setup"]')`)), { what: 'the setup screen', timeout: 60000 });
    await host.eval(`[...document.querySelectorAll('button')].find((b) => b.textContent === 'Create workspace').click(); return true;`);
    await waitFor(() => host.eval(`return !!${EDITOR}`), { what: 'the welcome page', timeout: 60000 });
    // The blocks arrive as a paste at the end of the welcome page, then the page is opened afresh.
    await host.eval(`
      const root = ${EDITOR};
      root.focus();
      const range = document.createRange();
      range.selectNodeContents(root);
      range.collapse(false);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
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
    await host.eval(placeCaret(EDITOR, Math.floor(total / 2)));
    const editor = await measure(host, display, EDITOR);

    // The same page as drawn, with the page's styles, in a document with no script of its own.
    const css = await host.eval(`return [...document.styleSheets].map((s) => { try { return [...s.cssRules].map((r) => r.cssText).join('\\n'); } catch { return ''; } }).join('\\n')`);
    const html = await host.eval(`return ${EDITOR}.outerHTML`);
    await host.bare();
    await host.eval(`
      const style = document.createElement('style');
      style.textContent = ${JSON.stringify(css)};
      document.head.append(style);
      document.body.innerHTML = '<div data-screen="page" style="height: 100vh; overflow: auto"></div>';
      document.body.firstChild.innerHTML = ${JSON.stringify(html)};
      document.querySelector('.page-editor').setAttribute('contenteditable', 'true');
      for (const deferred of document.querySelectorAll('[data-deferred]')) deferred.removeAttribute('contenteditable');
      return true;`);
    await host.eval(placeCaret(`document.querySelector('.page-editor')`, Math.floor(total / 2)));
    const bare = await measure(host, display, `document.querySelector('.page-editor')`);
    return { count: total, editor, bare };
  } finally {
    await host.stop();
    profile.remove();
  }
}

const display = await startDisplay();
try {
  console.log(`typing ${KEYS} keys at ${Math.round(1000 / DELAY_MS)}/s in the middle of a mixed page (xdotool), norvane beside a bare contenteditable`);
  console.log(`${'blocks'.padStart(6)}  ${'frame p50'.padStart(9)} ${'p95'.padStart(6)} ${'behind p50'.padStart(10)} ${'max'.padStart(6)} ${'last'.padStart(6)} ms`);
  for (const count of SIZES) {
    const { count: total, editor, bare } = await oneSize(display, count);
    for (const [label, m] of [['norvane', editor], ['bare', bare]]) {
      console.log(`${String(total).padStart(6)}  ${f(pct(m.frame, 0.5)).padStart(9)} ${f(pct(m.frame, 0.95))} ${f(pct(m.behind, 0.5)).padStart(10)} ${f(Math.max(...m.behind))} ${f(m.last)}   ${label}`);
    }
  }
} finally {
  display.stop();
}
