// A database in the real host: made from the sidebar, given a property and a row, it is as it was left after the
// host is closed and started again.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { freshProfile, startDisplay, startHost, waitFor } from './harness.mjs';

let display;
before(async () => {
  display = await startDisplay();
});
after(() => display.stop());

// Radix menus open on a pointer press, not on a click.
const press = (selector) =>
  `const el = document.querySelector(${JSON.stringify(selector)}); if (!el) return false;
   el.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, pointerType: 'mouse' }));
   el.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, button: 0, pointerType: 'mouse' }));
   return true;`;
const clickMenuItem = (label) =>
  `const item = [...document.querySelectorAll('[role="menuitem"]')].find((m) => m.textContent.trim() === ${JSON.stringify(label)});
   item?.click(); return !!item;`;
// A controlled field takes typed text through the native setter and an input event.
const typeInto = (selector, text) =>
  `const field = document.querySelector(${JSON.stringify(selector)}); if (!field) return false;
   Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, ${JSON.stringify(text)});
   field.dispatchEvent(new Event('input', { bubbles: true }));
   field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
   return true;`;
const HEADERS = `return [...document.querySelectorAll('[role="columnheader"] button[aria-label$="property"]')].map((b) => b.textContent.trim());`;
const TITLES = `return [...document.querySelectorAll('[role="row"][data-row-id]')].map((r) => r.querySelector('[role="gridcell"]').textContent.replace(/Open$/, '').replace(/^📄/, '').trim());`;

const on = (host, script, what) => waitFor(async () => (await host.eval(script)) === true, { what, timeout: 60000 });

describe('a database in the host', () => {
  it('keeps its property and row across a restart', async () => {
    const profile = freshProfile();
    try {
      const first = await startHost({ profile, env: display.env });
      await first.ready();
      await on(first, `return document.querySelector('[data-screen="setup"]') !== null`, 'the setup screen');
      await first.eval(`[...document.querySelectorAll('button')].find((b) => b.textContent === 'Create workspace').click(); return true;`);
      // A first start shows the sidebar as its rail; docked, it has the New database button.
      await on(first, `const b = [...document.querySelectorAll('button')].find((b) => (b.getAttribute('aria-label') ?? b.textContent) === 'Keep sidebar open'); b?.click(); return !!b;`, 'the Keep sidebar open button');
      await on(first, `const b = document.querySelector('button[aria-label="New database"]'); b?.click(); return !!b;`, 'the New database button');
      await on(first, `return !!document.querySelector('[data-screen="database"] [role="grid"]')`, 'the new database');
      await on(first, press('button[aria-label="Add a property"]'), 'the Add a property menu');
      await on(first, clickMenuItem('Number'), 'the Number type');
      await on(first, `const done = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Done'); done?.click(); return !!done;`, 'the property menu');
      await on(first, `const b = [...document.querySelectorAll('button')].find((b) => b.textContent === 'New row'); b?.click(); return !!b;`, 'the New row button');
      await on(first, typeInto('[role="gridcell"] input[aria-label="Name"]', 'Kept row'), 'the title editor');
      const headers = await waitFor(async () => {
        const found = await first.eval(HEADERS);
        return found.includes('Number') ? found : null;
      }, { what: 'the Number column' });
      await waitFor(async () => ((await first.eval(TITLES)).includes('Kept row') ? true : null), { what: 'the typed row' });
      await first.request('close');
      assert.equal((await first.exited).code, 0);

      const second = await startHost({ profile, env: display.env });
      try {
        await second.ready();
        await on(second, `const row = [...document.querySelectorAll('[role="treeitem"]')].find((r) => r.getAttribute('aria-label') === 'Untitled'); row?.querySelector('a, [role="link"]')?.click() ?? row?.click(); return !!row;`, 'the database in the tree');
        await on(second, `return !!document.querySelector('[data-screen="database"] [role="grid"]')`, 'the database after the restart');
        assert.deepEqual(await waitFor(async () => {
          const found = await second.eval(HEADERS);
          return found.includes('Number') ? found : null;
        }, { what: 'the columns after the restart' }), headers);
        assert.deepEqual(await waitFor(async () => {
          const found = await second.eval(TITLES);
          return found.length > 0 ? found : null;
        }, { what: 'the rows after the restart' }), ['Kept row']);
        await second.request('close');
        assert.equal((await second.exited).code, 0);
      } catch (error) {
        await second.stop();
        throw error;
      }
    } finally {
      profile.remove();
    }
  });
});
