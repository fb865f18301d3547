// The web boot inside the real host: the first screen shows the window, a close runs the page's hooks and
// confirms at once, and the chosen theme comes back after a restart.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { freshProfile, startDisplay, startHost, waitFor } from './harness.mjs';

let display;
before(async () => {
  display = await startDisplay();
});
after(() => display.stop());

const FIRST_SCREEN = `const s = document.querySelector('[data-screen]')?.getAttribute('data-screen');
return s && !['loading', 'starting', 'landing'].includes(s) ? s : null;`;

async function bootedHost(profile) {
  const host = await startHost({ profile, env: display.env });
  await host.ready();
  await waitFor(() => host.eval(FIRST_SCREEN), { what: 'the first screen after the boot' });
  return host;
}

describe('the web boot in the host', () => {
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
      assert.ok(exit.at - closedAt < 3000, `exited ${exit.at - closedAt} ms after the close`);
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
