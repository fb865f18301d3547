// A long paste into a page of the real program (WebKitGTK): the pasted blocks stand as placeholders (far runs of them
// out of layout) that keep their height without being laid out on their own, which in this webview would make every
// layout of the page take time growing with the square of their number; typing after the paste still goes in, and
// keys typed among the far blocks, and a copy of the whole page, see every block.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { CARET_AT_END, PAGE_EDITOR as EDITOR, freshProfile, openWelcomePage, startDisplay, startHost, waitFor } from './harness.mjs';

const PARAGRAPHS = 6000;
const GROUP = `${EDITOR}.querySelector('[data-node-type="blockGroup"]')`;

/** Pastes PARAGRAPHS paragraphs ("Pasted paragraph 1" on) at the end of the welcome page; waits until they are in. */
async function pasteParagraphs(host) {
  await openWelcomePage(host);
  const before = await host.eval(`return ${GROUP}.childElementCount`);
  await host.eval(`
    ${CARET_AT_END}
    const data = new DataTransfer();
    data.setData('text/plain', Array.from({ length: ${PARAGRAPHS} }, (_, i) => 'Pasted paragraph ' + (i + 1)).join('\\n\\n'));
    root.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    return true;`);
  await waitFor(async () => (await host.eval(`return ${GROUP}.childElementCount`)) >= before + PARAGRAPHS,
    { what: 'the pasted blocks', timeout: 120000 });
  await waitFor(() => host.eval(`return ${EDITOR}.isContentEditable`), { what: 'the editor editable again', timeout: 60000 });
}

let display;
before(async () => {
  display = await startDisplay();
});
after(() => display.stop());

describe('a long page in the webview', () => {
  it('pastes thousands of paragraphs as placeholders of their height that establish no layout of their own', async () => {
    const profile = freshProfile();
    const host = await startHost({ profile, env: display.env });
    try {
      await pasteParagraphs(host);

      // Drawn in idle time, those away from the visible area folded.
      await waitFor(() => host.eval(`return ${EDITOR}.querySelectorAll('[data-deferred][data-drawn][data-folded]').length > 0`),
        { what: 'folded placeholders', timeout: 120000 });
      const placeholders = await host.eval(`
        const all = [...${EDITOR}.querySelectorAll('[data-deferred]')];
        const styles = (list) => [...new Set(list.map((el) => getComputedStyle(el).contain + ' / ' + getComputedStyle(el).contentVisibility + ' / ' + getComputedStyle(el).overflow))];
        return {
          count: all.length,
          undrawn: styles(all.filter((el) => !el.hasAttribute('data-drawn'))),
          drawn: styles(all.filter((el) => el.hasAttribute('data-drawn'))),
          folded: styles(all.filter((el) => el.hasAttribute('data-folded'))),
          heights: all.filter((el) => !el.hasAttribute('data-out')).slice(-50).map((el) => el.getBoundingClientRect().height),
          runs: all.filter((el) => el.hasAttribute('data-run')).map((el) => el.getBoundingClientRect().height),
          out: all.filter((el) => el.hasAttribute('data-out')).length,
          last: ${GROUP}.lastElementChild.hasAttribute('data-deferred'),
        };`);
      assert.ok(placeholders.count > PARAGRAPHS / 2, `${placeholders.count} placeholders`);
      // Size containment keeps the height without a layout of their own; layout or paint containment, clipping and
      // folding by content-visibility would each give one.
      assert.ok(placeholders.folded.length > 0);
      for (const style of [...placeholders.undrawn, ...placeholders.drawn, ...placeholders.folded]) {
        const [contain, visibility, overflow] = style.split(' / ');
        assert.doesNotMatch(contain, /layout|paint|strict|content/, style);
        assert.equal(visibility, 'visible', style);
        assert.equal(overflow, 'visible', style);
      }
      assert.ok(placeholders.heights.every((height) => height > 0), `placeholder heights ${placeholders.heights}`);
      // Far ones stand out of layout in runs, each run one box of its whole height; the page's last block is drawn.
      assert.ok(placeholders.out > PARAGRAPHS / 2, `${placeholders.out} out of layout`);
      assert.ok(placeholders.runs.length > 0 && placeholders.runs.every((height) => height > 0), `run heights ${placeholders.runs}`);
      assert.equal(placeholders.last, false);

      await host.eval(`${EDITOR}.focus(); document.execCommand('insertText', false, 'typed after'); return true`);
      await waitFor(() => host.eval(`return ${EDITOR}.textContent.includes('typed after')`), { what: 'the typed text', timeout: 30000 });
    } finally {
      await host.stop();
      profile.remove();
    }
  });

  it('takes keys typed among far blocks out of layout, and copies every block in order after Ctrl+A twice', async () => {
    const profile = freshProfile();
    const host = await startHost({ profile, env: display.env });
    const env = { ...process.env, ...display.env };
    const xdotool = (...args) => spawnSync('xdotool', args, { env, timeout: 20000 }).stdout.toString().trim();
    const typed = (text) => waitFor(() => host.eval(`return ${EDITOR}.textContent.includes(${JSON.stringify(text)})`), { what: `"${text}" in the page`, timeout: 30000 });
    try {
      await pasteParagraphs(host);
      const window = xdotool('search', '--onlyvisible', '--pid', String(host.child.pid)).split('\n')[0];
      xdotool('windowactivate', '--sync', window);
      await host.eval(`return ${EDITOR}.focus(), true`);
      // Real keys at the end of the paste, then in a block across the middle of the window halfway down the page.
      xdotool('type', '--delay', '30', 'endkeys');
      await typed('endkeys');
      await host.eval(`const scroller = ${EDITOR}.closest('[data-screen="page"]'); scroller.scrollTop = (scroller.scrollHeight - scroller.clientHeight) / 2; return true`);
      await waitFor(() => host.eval(`
        const middle = innerHeight / 2;
        const block = [...${EDITOR}.querySelectorAll('[data-content-type]')].find((element) => {
          const box = element.getBoundingClientRect();
          return element.isContentEditable && box.top <= middle && box.bottom > middle && element.textContent.startsWith('Pasted');
        });
        if (!block) return false;
        const range = document.createRange();
        range.selectNodeContents(block);
        range.collapse(false);
        getSelection().removeAllRanges();
        getSelection().addRange(range);
        return true;`), { what: 'an editable block across the middle', timeout: 30000 });
      xdotool('type', '--delay', '30', 'midkeys');
      await typed('midkeys');
      const layout = await host.eval(`return {
        out: ${EDITOR}.querySelectorAll('[data-deferred][data-out]').length,
        last: ${GROUP}.lastElementChild.hasAttribute('data-deferred'),
      }`);
      assert.ok(layout.out > PARAGRAPHS / 4, `${layout.out} placeholders out of layout`);
      assert.equal(layout.last, false);

      // The first Ctrl+A selects the block's text, the second the page.
      xdotool('key', '--delay', '100', 'ctrl+a', 'ctrl+a', 'ctrl+c');
      const copied = await waitFor(() => {
        const text = spawnSync('xclip', ['-selection', 'clipboard', '-o'], { env, timeout: 10000 }).stdout.toString();
        return text.includes('midkeys') && text;
      }, { what: 'the page on the clipboard', timeout: 30000 });
      const numbers = [...copied.matchAll(/Pasted paragraph (\d+)/g)].map((match) => Number(match[1]));
      assert.deepEqual(numbers, Array.from({ length: PARAGRAPHS }, (_, i) => i + 1));
      assert.match(copied, /endkeys/);
    } finally {
      await host.stop();
      profile.remove();
    }
  });
});
