// The main window through the real program: hidden start, show fallback, single instance, window state, the
// page's policy and the asset scheme.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { BRIDGE, freshProfile, minimise, startDisplay, startHost, waitFor } from './harness.mjs';

let display;
before(async () => {
  display = await startDisplay();
});
after(() => display.stop());

async function withHost(options, body) {
  const profile = options.profile ?? freshProfile();
  const host = await startHost({ ...options, profile, env: { ...display.env, ...options.env } });
  try {
    return await body(host, profile);
  } finally {
    await host.stop();
    if (!options.profile) profile.remove();
  }
}

// Makes the page answer a close request at once, as the platform adapter does once it is loaded.
const ANSWER_CLOSE = `${BRIDGE}
testIpc.handlers.set(900001, () => { call('close_ready'); });
await call('plugin:event|listen', { event: 'qb://close-requested', handler: 900001 });
return true;`;

describe('window main', () => {
  it('starts hidden and is shown by its first screen well before the fallback', async () => {
    await withHost({}, async (host) => {
      const first = await host.state();
      assert.equal(first.visible, false);
      assert.equal(first.width, 1200);
      assert.equal(first.height, 800);
      const shown = await waitFor(async () => {
        const state = await host.state();
        return state.visible && state.shownAtMs ? state : null;
      }, { what: 'the window to show' });
      assert.ok(shown.shownAtMs - shown.builtAtMs < 4000, `shown after ${shown.shownAtMs - shown.builtAtMs} ms`);
      assert.equal(await host.eval('return document.title'), 'Norvane');
    });
  });

  it('becomes visible about 5 s after it was built when the first screen never calls show', async () => {
    await withHost({ env: { NORVANE_TEST_IGNORE_PAGE_SHOW: '1' } }, async (host) => {
      await host.ready();
      const shown = await waitFor(async () => {
        const state = await host.state();
        return state.shownAtMs ? state : null;
      }, { timeout: 20000, what: 'the fallback to show the window' });
      const after = shown.shownAtMs - shown.builtAtMs;
      assert.ok(after >= 4900 && after < 9000, `shown ${after} ms after it was built`);
    });
  });

  it('keeps its size and position across a restart and still starts hidden', async () => {
    const profile = freshProfile();
    try {
      let placed;
      await withHost({ profile }, async (host) => {
        await host.ready();
        await waitFor(async () => (await host.state()).visible, { what: 'visible' });
        await host.request('resize', { width: 1000, height: 700 });
        await host.request('move', { x: 140, y: 90 });
        placed = await waitFor(async () => {
          const state = await host.state();
          return state.width === 1000 && state.height === 700 && state.x === 140 ? state : null;
        }, { what: 'the window to move and resize' });
        await host.eval(ANSWER_CLOSE);
        await host.request('close');
        assert.equal((await host.exited).code, 0);
      });
      const file = join(profile.config, 'com.norvane', '.window-state.json');
      assert.ok(existsSync(file));
      const saved = JSON.parse(readFileSync(file, 'utf8')).main;
      assert.deepEqual(Object.keys(saved), ['width', 'height', 'x', 'y', 'maximized', 'decorated', 'fullscreen']);
      await withHost({ profile }, async (host) => {
        const restored = await host.state();
        assert.equal(restored.visible, false);
        await waitFor(async () => (await host.state()).visible, { what: 'visible again' });
        // The window manager may apply the restored place a moment after the window is mapped.
        const wanted = [placed.width, placed.height, placed.x, placed.y];
        let state;
        try {
          await waitFor(async () => {
            state = await host.state();
            return JSON.stringify([state.width, state.height, state.x, state.y]) === JSON.stringify(wanted);
          }, { what: 'the restored size and place', timeout: 10000 });
        } catch {
          // Fall through to the comparison, which names what the window has instead.
        }
        assert.deepEqual([state.width, state.height, state.x, state.y], wanted);
      });
    } finally {
      profile.remove();
    }
  });

  it('records no place for a window that was never on screen', async () => {
    const profile = freshProfile();
    try {
      // The failed emission ends the hand-shake at once, well before the show fallback.
      const env = { NORVANE_TEST_IGNORE_PAGE_SHOW: '1', NORVANE_TEST_FAIL_EMIT: 'qb://close-requested' };
      await withHost({ profile, env }, async (host) => {
        await host.ready();
        await host.request('exit');
        const ended = await host.exited;
        assert.equal(ended.code, 0, `ended with ${JSON.stringify(ended)}: ${host.stderr}`);
      });
      const file = join(profile.config, 'com.norvane', '.window-state.json');
      const saved = existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : {};
      assert.equal(saved.main, undefined);
    } finally {
      profile.remove();
    }
  });

  it('lets a second start open no window: the first is restored, shown and focused and the second ends', async () => {
    const profile = freshProfile();
    try {
      await withHost({ profile }, async (host) => {
        await host.ready();
        await waitFor(async () => (await host.state()).visible, { what: 'visible' });
        await minimise(host);
        const second = await startHost({ profile, hook: false, env: display.env });
        const ended = await second.exited;
        assert.equal(ended.code, 0);
        assert.ok(ended.at - second.spawnedAt < 10000);
        const state = await waitFor(async () => {
          const s = await host.state();
          return !s.minimized && s.visible && s.focused ? s : null;
        }, { what: 'the first window to come forward' });
        assert.equal(state.exists, true);
      });
    } finally {
      profile.remove();
    }
  });
});

describe('start-up failures', () => {
  it('stops with the build failure text when there is no display', async () => {
    const profile = freshProfile();
    try {
      const host = await startHost({ profile, hook: false, env: { DISPLAY: '', WAYLAND_DISPLAY: '' } });
      const exit = await host.exited;
      assert.notEqual(exit.code, 0);
      assert.match(host.stderr, /^error while building the Norvane app: cannot open the display$/m);
    } finally {
      profile.remove();
    }
  });
});

describe('the page in the host', () => {
  it('runs the theme script before the first paint', async () => {
    // Records the root's class when the body element first appears, before anything could be drawn.
    const watch = `new MutationObserver((_, o) => { if (document.body) {
      window.firstDark = document.documentElement.classList.contains('dark'); o.disconnect(); } })
      .observe(document, { childList: true, subtree: true });`;
    await withHost({ env: { NORVANE_TEST_INIT_SCRIPT: watch } }, async (host) => {
      await host.ready();
      for (const [stored, dark] of [['dark', true], ['light', false]]) {
        await host.eval(`localStorage.setItem('quillbranch-theme', ${JSON.stringify(stored)});
          window.oldPage = true; return true`);
        await host.request('reload');
        await waitFor(() => host.eval('return !window.oldPage && typeof window.firstDark === "boolean"'),
          { what: 'the reloaded page' });
        assert.equal(await host.eval('return window.firstDark'), dark, `stored ${stored}`);
      }
    });
  });

  it('refuses eval, compiles WebAssembly and refuses fetches to origins the policy does not list', async () => {
    let hits = 0;
    const server = createServer((req, res) => {
      hits += 1;
      res.setHeader('Access-Control-Allow-Origin', '*');
      res.end('reached');
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    const port = server.address().port;
    try {
      await withHost({}, async (host) => {
        await host.ready();
        const evalResult = await host.eval('try { eval("1"); return "ran"; } catch (e) { return e.name; }');
        assert.equal(evalResult, 'EvalError');
        const wasm = await host.eval(`const bytes = new Uint8Array([0,97,115,109,1,0,0,0,1,5,1,96,0,1,127,3,2,1,0,7,5,1,
          1,102,0,0,10,6,1,4,0,65,42,11]);
          const { instance } = await WebAssembly.instantiate(bytes); return instance.exports.f();`);
        assert.equal(wasm, 42);
        const fetched = await host.eval(`try { const r = await fetch('http://127.0.0.1:${port}/'); return await r.text(); }
          catch (e) { return 'refused'; }`);
        assert.equal(fetched, 'refused');
        const socket = await host.eval(`try { new WebSocket('ws://127.0.0.1:${port}/'); return 'opened'; }
          catch (e) { return 'refused'; }`);
        assert.ok(socket === 'refused' || hits === 0);
        assert.equal(hits, 0);
      });
    } finally {
      server.close();
    }
  });

  it('serves index.html at a deep path and 404 for an unknown asset', async () => {
    await withHost({}, async (host) => {
      await host.ready();
      const answers = await host.eval(`
        const deep = await fetch('/w/abc/p/def');
        const missing = await fetch('/assets/nope.js');
        const manifest = await fetch('/manifest.webmanifest');
        // The policy in force, as the page reports it when something breaks it.
        const violation = new Promise((r) => document.addEventListener('securitypolicyviolation', (e) => r(e.originalPolicy), { once: true }));
        try { eval('1'); } catch {}
        const policy = await violation;
        return { deep: deep.status, type: deep.headers.get('content-type'), policy,
                 missing: missing.status, html: (await deep.text()).slice(0, 15),
                 manifest: [manifest.status, manifest.headers.get('content-type'), (await manifest.json()).name] };`);
      assert.deepEqual(answers.manifest, [200, 'application/manifest+json', 'Norvane']);
      assert.equal(answers.deep, 200);
      assert.match(answers.type, /^text\/html/);
      assert.equal(answers.html, '<!doctype html>');
      assert.match(answers.policy, /^default-src 'self'; script-src 'self' 'wasm-unsafe-eval'( 'sha256-[A-Za-z0-9+/=]+')+; worker-src/);
      assert.equal(answers.missing, 404);
      await host.eval(`location.href = '/w/abc/p/def'; return true`);
      await waitFor(() => host.eval('return location.pathname === "/w/abc/p/def" && document.readyState === "complete"'),
        { what: 'the deep page' });
      assert.equal(await host.eval('return document.title'), 'Norvane');
    });
  });
});

describe('the theme of the window', () => {
  // The user's own preference, as GTK reads it from the profile's settings; the page's colour scheme follows it.
  const withOwnPreference = (dark) => {
    const profile = freshProfile();
    mkdirSync(join(profile.config, 'gtk-3.0'), { recursive: true });
    writeFileSync(join(profile.config, 'gtk-3.0', 'settings.ini'), `[Settings]\ngtk-application-prefer-dark-theme=${dark ? 1 : 0}\n`);
    return profile;
  };
  const variant = (host) => {
    const env = { ...process.env, ...display.env };
    // GTK's client leader window carries the name too; the frame's own window is the visible one.
    const id = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(host.child.pid), '--name', '^Norvane$'], { env })
      .toString().trim().split('\n')[0];
    const text = execFileSync('xprop', ['-id', id, '_GTK_THEME_VARIANT'], { env }).toString();
    return /= "(\w+)"/.exec(text)?.[1] ?? null;
  };

  for (const own of [false, true]) {
    it(`keeps the page's system colour scheme ${own ? 'dark' : 'light'}, the user's own, whatever theme the window is given`, async () => {
      const profile = withOwnPreference(own);
      await withHost({ profile }, async (host) => {
        await host.ready();
        await waitFor(async () => (await host.state()).visible, { what: 'the window to show' });
        const steps = [];
        for (const value of ['dark', 'light', null, 'dark', null]) {
          await host.eval(`${BRIDGE} await call('plugin:window|set_theme', { value: ${JSON.stringify(value)} }); return true;`);
          await new Promise((r) => setTimeout(r, 300));
          steps.push({ value, pageDark: await host.eval(`return matchMedia('(prefers-color-scheme: dark)').matches`), chrome: variant(host) });
        }
        assert.deepEqual(steps, [
          { value: 'dark', pageDark: own, chrome: 'dark' },
          { value: 'light', pageDark: own, chrome: 'light' },
          { value: null, pageDark: own, chrome: own ? 'dark' : null },
          { value: 'dark', pageDark: own, chrome: 'dark' },
          { value: null, pageDark: own, chrome: own ? 'dark' : null },
        ]);
      });
      profile.remove();
    });
  }
});

