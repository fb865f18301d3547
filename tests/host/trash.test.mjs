// The trash in the real host: a folder moved to the trash is still there after a restart, the trash screen restores
// it, and it is back in its place after the next restart.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { freshProfile, startDisplay, startHost, waitFor } from './harness.mjs';

let display;
before(async () => {
  display = await startDisplay();
});
after(() => display.stop());

// A top-level folder: a first start shows the sidebar as its rail, which draws the top level only.
const PAGE = 'Projects';
const TREE = `return [...document.querySelectorAll('[role="tree"] [role="treeitem"]')].map((row) => row.getAttribute('aria-label'));`;
const TRASH = `return [...document.querySelectorAll('[aria-label="Trash"] li')].map((item) => item.getAttribute('aria-label'));`;

async function rows(host, check, what) {
  return waitFor(async () => {
    const found = await host.eval(TREE);
    return check(found) ? found : null;
  }, { what, timeout: 60000 });
}

async function openTrash(host) {
  // The sidebar's "Trash" entry; the rail draws it as an icon link.
  await waitFor(async () => (await host.eval(`const link = [...document.querySelectorAll('a')].find((a) => a.getAttribute('href')?.endsWith('/trash')); link?.click(); return !!link;`)) === true, { what: 'the Trash link' });
  await waitFor(async () => (await host.eval(`return !!document.querySelector('[data-screen="trash"]')`)) === true, { what: 'the trash screen', timeout: 60000 });
}

describe('the trash in the host', () => {
  it('keeps a trashed folder across a restart, restores it from the trash screen, and keeps it restored', async () => {
    const profile = freshProfile();
    try {
      const first = await startHost({ profile, env: display.env });
      await first.ready();
      await waitFor(async () => (await first.eval(`return document.querySelector('[data-screen="setup"]') !== null`)) === true, { what: 'the setup screen', timeout: 60000 });
      await first.eval(`[...document.querySelectorAll('button')].find((b) => b.textContent === 'Create workspace').click(); return true;`);
      const before = await rows(first, (found) => found.includes(PAGE), 'the folder in the tree');
      // Delete on the focused row moves it to the trash.
      const row = `document.querySelector('[role="treeitem"][aria-label="${PAGE}"]')`;
      await first.eval(`${row}.focus(); return true;`);
      await waitFor(async () => (await first.eval(`return document.activeElement === ${row}`)) === true, { what: 'the focused row' });
      await new Promise((resolve) => setTimeout(resolve, 100));
      await first.eval(`${row}.dispatchEvent(new KeyboardEvent('keydown', { key: 'Delete', bubbles: true })); return true;`);
      await rows(first, (found) => !found.includes(PAGE), 'the folder gone from the tree');
      await first.request('close');
      assert.equal((await first.exited).code, 0);

      const second = await startHost({ profile, env: display.env });
      try {
        await second.ready();
        await rows(second, (found) => found.includes('Inbox'), 'the tree after the restart');
        await openTrash(second);
        await waitFor(async () => (await second.eval(TRASH)).includes(PAGE), { what: 'the folder in the trash', timeout: 60000 });
        await second.eval(`[...document.querySelector('[aria-label="Trash"] li[aria-label="${PAGE}"]').querySelectorAll('button')].find((b) => b.textContent === 'Restore').click(); return true;`);
        await rows(second, (found) => found.includes(PAGE), 'the folder back in the tree');
        await second.request('close');
        assert.equal((await second.exited).code, 0);
      } catch (error) {
        await second.stop();
        throw error;
      }

      const third = await startHost({ profile, env: display.env });
      try {
        await third.ready();
        const after = await rows(third, (found) => found.includes(PAGE), 'the restored folder after the next restart');
        assert.deepEqual(after, before);
        await openTrash(third);
        await waitFor(async () => (await third.eval(`return document.querySelector('[data-screen="trash"]').textContent`)).includes('The trash is empty.'), { what: 'an empty trash' });
      } finally {
        await third.stop();
      }
    } finally {
      profile.remove();
    }
  });
});
