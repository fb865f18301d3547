// What the page puts in the webview's own storage in its last moment survives the exit: the host lets WebKit's
// helper processes write it out before it ends, whichever clean way it ends. No test here waits for the write to
// reach the disk before the exit.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { freshProfile, startDisplay, startHost, waitFor } from './harness.mjs';

let display;
before(async () => {
  display = await startDisplay();
});
after(() => display.stop());

const THEME = 'quillbranch-theme';
const KEY = 'norvane-test-last-write';

async function readyHost(profile, { bare = false } = {}) {
  const host = await startHost({ profile, env: display.env });
  await host.ready();
  await waitFor(async () => (await host.state()).visible, { what: 'the window to show' });
  if (bare) await host.bare();
  return host;
}

const setItem = (key, value) => `localStorage.setItem(${JSON.stringify(key)}, ${JSON.stringify(value)}); return true;`;
const getItem = (key) => `return localStorage.getItem(${JSON.stringify(key)})`;

/**
 * Has the page write KEY = 1, 2, 3... one after another until the program it runs in goes away. count: the writes
 * confirmed so far; last: resolves to the last one confirmed.
 */
function writeUntilGone(host) {
  const writing = { count: 0 };
  writing.last = (async () => {
    for (;;) {
      try {
        await host.eval(setItem(KEY, String(writing.count + 1)));
      } catch {
        return writing.count;
      }
      writing.count += 1;
    }
  })();
  return writing;
}

/** Starts the host on the profile again and answers what local storage holds under key. */
async function storedAfterRestart(profile, key) {
  const host = await readyHost(profile);
  try {
    return await host.eval(getItem(key));
  } finally {
    await host.stop();
  }
}

/**
 * Starts the host on one profile rounds times; each time end(host) has the page write and ends the program, and
 * answers the last write the page confirmed; the next start must find that write or a later one.
 */
async function confirmedWritesSurvive(rounds, { bare = false }, end) {
  const profile = freshProfile();
  try {
    let confirmed = null;
    for (let round = 0; round <= rounds; round++) {
      const host = await readyHost(profile, { bare });
      try {
        if (confirmed !== null) {
          const stored = Number(await host.eval(getItem(KEY)));
          assert.ok(stored >= confirmed, `after exit ${round}: write ${confirmed} was confirmed, ${stored} is stored`);
        }
        if (round === rounds) break;
        confirmed = await end(host);
        assert.ok(confirmed > 0);
      } finally {
        await host.stop();
      }
    }
  } finally {
    profile.remove();
  }
}

describe('the webview storage at exit', () => {
  it('keeps a theme chosen just before the window closes, restart after restart', async () => {
    const profile = freshProfile();
    try {
      const choices = ['dark', 'light', 'dark', 'light'];
      for (const [round, theme] of choices.entries()) {
        const host = await readyHost(profile);
        try {
          if (round > 0) assert.equal(await host.eval(getItem(THEME)), choices[round - 1], `after close ${round}`);
          await host.eval(setItem(THEME, theme));
          await host.request('close');
          assert.equal((await host.exited).code, 0);
        } finally {
          await host.stop();
        }
      }
      assert.equal(await storedAfterRestart(profile, THEME), 'light');
    } finally {
      profile.remove();
    }
  });

  it('keeps every write the page confirmed before SIGTERM ended it, restart after restart', async () => {
    await confirmedWritesSurvive(3, {}, async (host) => {
      const writing = writeUntilGone(host);
      await waitFor(() => writing.count >= 3, { what: 'the first writes' });
      host.child.kill('SIGTERM');
      const confirmed = await writing.last;
      const exit = await host.exited;
      assert.equal(exit.code, 0);
      assert.equal(exit.signal, null);
      return confirmed;
    });
  });

  it('keeps every write the page confirmed before the fallback ended an unanswered close, and ends in time', async () => {
    // Nothing in the bare page answers the close request, so the page writes on until the fallback ends the program.
    await confirmedWritesSurvive(2, { bare: true }, async (host) => {
      const closedAt = Date.now();
      await host.request('close');
      const confirmed = await writeUntilGone(host).last;
      const exit = await host.exited;
      assert.equal(exit.code, 0);
      assert.ok(exit.at - closedAt < 9000, `exited ${exit.at - closedAt} ms after the close`);
      return confirmed;
    });
  });

  it("keeps every write the page confirmed before the updater's restart, in the program that starts again", async () => {
    const profile = freshProfile();
    try {
      const host = await readyHost(profile);
      try {
        const before = (await host.state()).builtAtMs;
        const writing = writeUntilGone(host);
        await waitFor(() => writing.count >= 3, { what: 'the first writes' });
        await host.request('exit', { code: 2147483647 });
        const confirmed = await writing.last;
        await waitFor(async () => {
          try {
            return (await host.state()).builtAtMs > before;
          } catch {
            return false; // between the two programs
          }
        }, { what: 'the restarted program' });
        await host.ready();
        assert.ok(Number(await host.eval(getItem(KEY))) >= confirmed, `write ${confirmed} was confirmed`);
        assert.equal(host.exit, null);
      } finally {
        await host.stop();
      }
    } finally {
      profile.remove();
    }
  });
});
