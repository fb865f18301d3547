// The settings in the real host: the pages of a local workspace (Sync added by the host), and the Storage page's
// rows about the app's own database and the third-party notices the build embeds.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { freshProfile, startDisplay, startHost, waitFor } from './harness.mjs';

let display;
before(async () => {
  display = await startDisplay();
});
after(() => display.stop());

const click = (text) =>
  `const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)}); button?.click(); return !!button;`;
const row = (label) => `return document.querySelector('[data-row=${JSON.stringify(label)}]')?.innerText ?? null;`;

async function until(host, script, what) {
  await waitFor(async () => (await host.eval(script)) === true, { what, timeout: 60000 });
}

async function go(host, path) {
  await host.eval(`history.pushState(null, '', ${JSON.stringify(path)}); dispatchEvent(new PopStateEvent('popstate')); return true;`);
}

describe('settings in the host', () => {
  it('lists the pages of a local workspace, tells where notes are kept, and shows the notices', async () => {
    const profile = freshProfile();
    try {
      const host = await startHost({ profile, env: display.env });
      try {
        await host.ready();
        await until(host, `return document.querySelector('[data-screen="setup"]') !== null`, 'the setup screen');
        await host.eval(click('Create workspace'));
        await until(host, `return /^\\/w\\/[^/]+\\/p\\//.test(location.pathname)`, 'the first page');
        const base = await host.eval(`return location.pathname.match(/^\\/w\\/[^/]+/)[0]`);

        await go(host, base + '/settings');
        await until(host, `return location.pathname === ${JSON.stringify(base + '/settings/general')}`, 'the General page');
        const links = `return [...document.querySelectorAll('nav[aria-label="Settings"] a')].map((a) => a.textContent)`;
        await waitFor(async () => (await host.eval(links)).length > 0, { what: 'the settings navigation', timeout: 60000 });
        const pages = await host.eval(links);
        assert.deepEqual(pages, ['General', 'Sync', 'Import & export', 'AI', 'Appearance', 'Shortcuts', 'Storage', 'About']);

        await go(host, base + '/settings/storage');
        await until(host, `return document.querySelector('[data-row="Stored in the app"]')?.innerText.includes("directly") === true`, "the app storage row");
        assert.match(await host.eval(row('Saved on this device')), /Your notes are stored in the app, on this computer\./);
        assert.match(await host.eval(row('Stored in the app')), /Notes are stored directly in the app's database file on your computer\./);
        assert.equal(await host.eval(row('Persistent storage')), null);

        await go(host, base + '/settings/about');
        await until(host, `const b = document.querySelector('[data-row="Third-party notices"] button'); b?.click(); return !!b;`, 'the notices button');
        await until(host, `return document.querySelector('[data-notices]')?.textContent.includes('License: MIT') === true`, 'the notices');
        await host.request('close');
        assert.equal((await host.exited).code, 0);
      } finally {
        await host.stop();
      }
    } finally {
      profile.remove();
    }
  });
});
