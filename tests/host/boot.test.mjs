// The web boot inside the real host: the store opens in direct mode, the first screen shows the window, a close runs the page's hooks and
// confirms at once, the chosen theme comes back after a restart, and clicked links go where they belong.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { BRIDGE, freshProfile, installRecordingOpener, startDisplay, startHost, waitFor } from './harness.mjs';

let display;
before(async () => {
  display = await startDisplay();
});
after(() => display.stop());

const FIRST_SCREEN = `const s = document.querySelector('[data-screen]')?.getAttribute('data-screen');
return s && !['loading', 'starting', 'landing'].includes(s) ? s : null;`;

/** Whether any file of the profile's webview storage holds the text (WebKit keeps local storage keys as UTF-8). */
function storedOnDisk(profile, text) {
  const walk = (dir) =>
    readdirSync(dir, { withFileTypes: true }).some((entry) => {
      const path = join(dir, entry.name);
      return entry.isDirectory() ? walk(path) : readFileSync(path).includes(text);
    });
  return existsSync(profile.data) && walk(profile.data);
}

async function bootedHost(profile) {
  const host = await startHost({ profile, env: display.env });
  await host.ready();
  await waitFor(() => host.eval(FIRST_SCREEN), { what: 'the first screen after the boot' });
  return host;
}

describe('the web boot in the host', () => {
  it('opens the store in direct mode and lands a first run on the setup screen', async () => {
    const profile = freshProfile();
    const host = await bootedHost(profile);
    try {
      const connection = await host.eval(`${BRIDGE} return (await call('storage_connection')).value.mode;`);
      assert.equal(connection, 'direct');
      await waitFor(() => host.eval(`return document.querySelector('[data-screen="setup"]') !== null`), { what: 'the setup screen' });
      assert.equal(await host.eval('return location.pathname'), '/setup');
    } finally {
      await host.stop();
      profile.remove();
    }
  });

  it('shows the window once its first screen is drawn, long before the fallback', async () => {
    const profile = freshProfile();
    const host = await bootedHost(profile);
    try {
      const state = await waitFor(async () => {
        const s = await host.state();
        return s.visible ? s : null;
      }, { what: 'the window to show' });
      assert.ok(state.shownAtMs - state.builtAtMs < 4500, `shown ${state.shownAtMs - state.builtAtMs} ms after it was built`);
    } finally {
      await host.stop();
      profile.remove();
    }
  });

  it('answers a close with close_ready from the page and exits with 0 well before the fallback', async () => {
    const profile = freshProfile();
    const host = await bootedHost(profile);
    try {
      const closedAt = Date.now();
      await host.request('close');
      const exit = await host.exited;
      assert.equal(exit.code, 0);
      // The host's own fallback would end it only 5000 ms after the close.
      assert.ok(exit.at - closedAt < 4500, `exited ${exit.at - closedAt} ms after the close`);
    } finally {
      await host.stop();
      profile.remove();
    }
  });

  it('keeps the chosen theme across a restart', async () => {
    const profile = freshProfile();
    try {
      const first = await bootedHost(profile);
      assert.equal(await first.eval('return document.documentElement.classList.contains("dark")'), false);
      await first.eval('localStorage.setItem("quillbranch-theme", "dark"); return true;');
      // WebKit writes local storage to disk a moment later; a host that quits before that loses the write.
      await waitFor(() => storedOnDisk(profile, 'quillbranch-theme'), { what: 'the theme to reach the disk' });
      await first.request('close');
      assert.equal((await first.exited).code, 0);
      const second = await bootedHost(profile);
      try {
        assert.equal(await second.eval('return localStorage.getItem("quillbranch-theme")'), 'dark');
        assert.equal(await second.eval('return document.documentElement.classList.contains("dark")'), true);
      } finally {
        await second.stop();
      }
    } finally {
      profile.remove();
    }
  });
});

describe('links in the host', () => {
  async function withRecordingOpener(body) {
    const profile = freshProfile();
    const opened = installRecordingOpener(profile);
    const host = await bootedHost(profile);
    try {
      await body(host, opened);
    } finally {
      await host.stop();
      profile.remove();
    }
  }

  const click = (href) => `const a = document.createElement('a'); a.href = ${JSON.stringify(href)}; a.textContent = 'x';
    document.body.append(a); a.click(); a.remove(); return true`;

  it('moves to a page of the application without a reload and opens an outside page in the browser', async () => {
    await withRecordingOpener(async (host, opened) => {
      await host.eval('window.__sameLoad = true; return true');
      await host.eval(click('/w/ws1/p/page1'));
      await waitFor(() => host.eval('return location.pathname === "/w/ws1/p/page1"'), { what: 'the in-app navigation' });
      assert.equal(await host.eval('return window.__sameLoad === true'), true);
      await host.eval(click('http://example.org/plain'));
      await host.eval(click('https://example.org/Outside?q=1'));
      await waitFor(() => opened().length >= 1, { what: 'the opener' });
      await new Promise((r) => setTimeout(r, 500));
      assert.deepEqual(opened(), ['https://example.org/Outside?q=1']);
      assert.equal(await host.eval('return location.pathname'), '/w/ws1/p/page1');
      assert.equal(await host.eval('return window.__sameLoad === true'), true);
    });
  });
});
