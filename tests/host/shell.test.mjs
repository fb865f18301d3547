// A first start in the real host: the setup screen creates "My Notes" on this device and opens it with its page
// tree, and the next start of the same profile comes back to that workspace with the tree as it was left.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { freshProfile, startDisplay, startHost, waitFor } from './harness.mjs';

let display;
before(async () => {
  display = await startDisplay();
});
after(() => display.stop());

const SCREEN = `return document.querySelector('[data-screen]')?.getAttribute('data-screen') ?? null;`;
const TREE = `return [...document.querySelectorAll('[role="tree"] [role="treeitem"]')].map((row) => row.getAttribute('aria-label'));`;

async function screen(host, name) {
  await waitFor(async () => (await host.eval(SCREEN)) === name, { what: `the ${name} screen`, timeout: 60000 });
}

describe('the first workspace in the host', () => {
  it('creates "My Notes" from the setup screen, opens it, and opens it again after a restart', async () => {
    const profile = freshProfile();
    try {
      const first = await startHost({ profile, env: display.env });
      await first.ready();
      await screen(first, 'setup');
      assert.equal(await first.eval(`return document.querySelector('input').value`), 'My Notes');
      await first.eval(`[...document.querySelectorAll('button')].find((b) => b.textContent === 'Create workspace').click(); return true;`);
      await screen(first, 'page');
      const path = await first.eval('return location.pathname');
      assert.match(path, /^\/w\/[^/]+\/p\/[^/]+$/);
      const rows = await waitFor(async () => {
        const found = await first.eval(TREE);
        return found.includes('Inbox') ? found : null;
      }, { what: 'the page tree' });
      await first.request('close');
      assert.equal((await first.exited).code, 0);

      const second = await startHost({ profile, env: display.env });
      try {
        await second.ready();
        // The start resolution lands in the same workspace (its last page, or its home).
        const workspace = path.split('/')[2];
        await waitFor(async () => (await second.eval('return location.pathname')).split('/')[2] === workspace, { what: 'the same workspace', timeout: 60000 });
        await waitFor(async () => JSON.stringify(await second.eval(TREE)) === JSON.stringify(rows), { what: 'the same tree after the restart' });
      } finally {
        await second.stop();
      }
    } finally {
      profile.remove();
    }
  });
});
