// The command channel, events, the close hand-shake and the link policy through the real webview.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync, writeFileSync } from 'node:fs';
import { cpus, tmpdir } from 'node:os';
import { join } from 'node:path';
import { BRIDGE, freshProfile, installRecordingOpener, minimise, startDisplay, startHost, waitFor } from './harness.mjs';

let display;
before(async () => {
  display = await startDisplay();
});
after(() => display.stop());

async function withHost(options, body) {
  const profile = freshProfile();
  const opened = installRecordingOpener(profile);
  const host = await startHost({ profile, env: { ...display.env, ...options.env } });
  try {
    await host.ready();
    return await body(host, opened);
  } finally {
    await host.stop();
    profile.remove();
  }
}

const call = (host, name, args = {}) => host.eval(`${BRIDGE} return await call(${JSON.stringify(name)}, ${JSON.stringify(args)});`);

// Counts an event in the page; with answer set, the page confirms a close request at once.
const countEvents = (event, handler, answer = false) => `${BRIDGE}
window.counts ??= {};
window.counts[${JSON.stringify(event)}] = 0;
testIpc.handlers.set(${handler}, (e) => { window.counts[e.event] += 1; window.lastPayload = e.payload; ${answer ? "call('close_ready');" : ''} });
return await call('plugin:event|listen', { event: ${JSON.stringify(event)}, handler: ${handler} });`;

describe('command names and arguments', () => {
  it('answers the channel texts for names, arguments and the link rule', async () => {
    await withHost({}, async (host, opened) => {
      const cases = [
        ['Token_get', {}, 'Command Token_get not found'],
        ['token_get ', {}, 'Command token_get  not found'],
        ['open_external', { url: 5 }, 'invalid args `url` for command `open_external`: invalid type: integer `5`, expected a string'],
        ['open_external', {}, 'invalid args `url` for command `open_external`: command open_external missing required key url'],
        ['open_external', { url: 'http://x.org' }, 'Links that start with http: are not opened'],
        ['open_external', { url: 'javascript:alert(1)' }, 'Links that start with javascript: are not opened'],
        ['open_external', { url: 'example.com' }, 'Not a valid link'],
        ['plugin:window|hide', {}, 'window.hide not allowed'],
        ['plugin:window|close', {}, 'window.close not allowed'],
        ['plugin:window|set_title', { title: 'x' }, 'window.set_title not allowed'],
        ['plugin:event|emit', { event: 'qb://pause' }, 'event.emit not allowed'],
        ['plugin:dialog|save', {}, 'dialog.save not allowed'],
        ['plugin:opener|open_url', { url: 'https://x.org' }, 'opener.open_url not allowed'],
        ['plugin:updater|check', {}, 'updater.check not allowed'],
        ['plugin:window-state|save_window_state', {}, 'window-state.save_window_state not allowed'],
      ];
      for (const [name, args, error] of cases) {
        assert.deepEqual(await call(host, name, args), { error, status: 400 }, name);
      }
      assert.deepEqual(opened(), []);
      assert.equal((await host.state()).visible, true);
    });
  });

  it('opens a secure address normalised, ignoring keys the command does not declare', async () => {
    await withHost({}, async (host, opened) => {
      assert.deepEqual(await call(host, 'open_external', { url: 'HTTPS://EXAMPLE.COM', extra: { nested: true } }), { value: null });
      assert.deepEqual(await call(host, 'open_external', { url: 'mailto:someone@example.com' }), { value: null });
      await waitFor(() => opened().length === 2, { what: 'the opener' });
      assert.deepEqual(opened(), ['https://example.com/', 'mailto:someone@example.com']);
    });
  });

  it('refuses links with credentials or over 8 KiB, and opens only a few at once with a clear error beyond', async () => {
    await withHost({}, async (host, opened) => {
      const result = await host.eval(`${BRIDGE}
        const refused = [await call('open_external', { url: 'https://user:pw@evil.example/' }),
                         await call('open_external', { url: 'https://example.com/' + 'a'.repeat(100000) })];
        const started = performance.now();
        const burst = [];
        for (let i = 0; i < 20; i++) burst.push(await call('open_external', { url: 'https://example.com/' + i }));
        const elapsed = performance.now() - started;
        await new Promise((r) => setTimeout(r, 1100));
        return { refused, burst, elapsed, later: await call('open_external', { url: 'https://example.com/later' }) };`);
      assert.deepEqual(result.refused, [
        { error: 'Links with a user name or password are not opened', status: 400 },
        { error: 'The link is too long', status: 400 },
      ]);
      const openedInBurst = result.burst.filter((answer) => 'value' in answer).length;
      assert.ok(openedInBurst >= 1 && openedInBurst <= 3 * (Math.floor(result.elapsed / 1000) + 1), `${openedInBurst} opened in ${result.elapsed} ms`);
      for (const answer of result.burst.filter((a) => !('value' in a))) {
        assert.deepEqual(answer, { error: 'Too many links were opened at once; wait a moment', status: 400 });
      }
      assert.deepEqual(result.later, { value: null });
      await waitFor(() => opened().length === openedInBurst + 1, { what: 'the opener' });
      await new Promise((r) => setTimeout(r, 300));
      assert.equal(opened().length, openedInBurst + 1);
      assert.ok(opened().every((address) => address.length < 100 && !address.includes('@')));
    });
  });

  it('refuses bad bodies and oversized names and bodies without running anything', async () => {
    await withHost({}, async (host) => {
      const result = await host.eval(`${BRIDGE}
        const runs = (await call('test_body_runs')).value;
        const answers = {
          notJson: await call('test_echo', '{"text": '),
          wrongType: await call('test_echo', { text: 12 }),
          longName: await call('x'.repeat(5000)),
          bigBody: await call('test_echo', JSON.stringify({ text: 'x'.repeat(17 * 1024 * 1024) })),
          get: await fetch('ipc://localhost/test_echo').then((r) => r.status),
        };
        answers.runsAfter = (await call('test_body_runs')).value - runs;
        return answers;`);
      assert.deepEqual(result.notJson, { error: "The call's body is not valid JSON", status: 400 });
      assert.deepEqual(result.wrongType, {
        error: 'invalid args `text` for command `test_echo`: invalid type: integer `12`, expected a string', status: 400 });
      assert.deepEqual(result.longName, { error: 'The command name is too long', status: 400 });
      assert.deepEqual(result.bigBody, { error: "The call's body is too large", status: 400 });
      assert.equal(result.get, 405);
      assert.equal(result.runsAfter, 0);
    });
  });

  it('carries raw bodies and raw results as bytes, with the request headers', async () => {
    await withHost({}, async (host) => {
      const result = await host.eval(`${BRIDGE}
        const bytes = new Uint8Array(1 << 20).map((_, i) => (i * 7) & 255);
        const echoed = await call('test_raw_echo', {}, bytes);
        const length = await call('test_raw_length', {}, bytes, { 'X-Test': 'n%C3%A4me' });
        return { same: echoed.raw.length === bytes.length && echoed.raw.every((b, i) => b === bytes[i]), length: length.value };`);
      assert.equal(result.same, true);
      assert.deepEqual(result.length, { raw: true, length: 1 << 20, header: 'n%C3%A4me' });
    });
  });

  it('hands hostile text to the page only as values: errors, answers and event payloads', async () => {
    await withHost({}, async (host) => {
      const hostile = '</script><img src=x onerror="window.pwned=1">\u2028\u2029\'"); window.pwned = 2; //';
      const result = await host.eval(`${BRIDGE}
        const received = new Promise((r) => testIpc.handlers.set(900010, (e) => r(e.payload)));
        await call('plugin:event|listen', { event: 'test-event', handler: 900010 });
        const emitted = await call('test_emit', { event: 'test-event', payload: { text: ${JSON.stringify(hostile)} } });
        return { emitted, payload: await received, failed: await call('test_fail'),
                 echoed: await call('test_echo', { text: ${JSON.stringify(hostile)} }), pwned: window.pwned ?? null };`);
      assert.deepEqual(result.emitted, { value: true });
      assert.deepEqual(result.payload, { text: hostile });
      assert.deepEqual(result.failed, { error: '</script><b>"\'\u2028', status: 400 });
      assert.equal(result.echoed.value.text, hostile);
      assert.equal(result.pwned, null);
    });
  });
});

describe('callers the channel refuses', () => {
  it('runs nothing for a sandboxed frame (Origin "null") in window main, and runs the same call from our own frame', async () => {
    const profile = freshProfile();
    // The probe's frame script reaches into frames the page's own script cannot; the page is the test build's.
    const host = await startHost({ profile, probe: true, env: display.env });
    try {
      await host.ready();
      // A simple request (no preflight), so only the handler's own check stands between the frame and the body.
      await host.request('frame-script', { script: `if (window !== top) fetch('ipc://localhost/test_raw_length', { method: 'POST', headers: { 'Content-Type': 'text/plain' }, body: 'x' })
        .then((r) => r.text(), (e) => 'failed: ' + e.name).then((answer) => parent.postMessage({ frame: location.hash.slice(1), answer }, '*'));` });
      const result = await host.eval(`${BRIDGE}
        const runs = async () => (await call('test_body_runs')).value;
        async function frameCall(sandbox, name) {
          const answered = new Promise((r) => addEventListener('message', function once(e) { if (e.data?.frame === name) { removeEventListener('message', once); r(e.data.answer); } }));
          const before = await runs();
          const frame = document.createElement('iframe');
          if (sandbox) frame.setAttribute('sandbox', 'allow-scripts');
          frame.src = '/assets/bare-test-document#' + name;
          document.body.append(frame);
          const answer = await answered;
          return { answer, ran: (await runs()) - before };
        }
        return { sandboxed: await frameCall(true, 'sandboxed'), own: await frameCall(false, 'own') };`);
      assert.equal(result.sandboxed.ran, 0, JSON.stringify(result.sandboxed));
      assert.match(result.sandboxed.answer, /^failed: /);
      assert.equal(result.own.ran, 1, JSON.stringify(result.own));
      assert.deepEqual(JSON.parse(result.own.answer), { raw: true, length: 1, header: null });
    } finally {
      await host.stop();
      profile.remove();
    }
  });
});

describe('tasks and typed channels', () => {
  it('delivers 100 messages sent from a pool thread in order', async () => {
    await withHost({}, async (host) => {
      const result = await host.eval(`${BRIDGE}
        const got = [];
        const done = new Promise((r) => testIpc.channels.set(900020, (index, message) => {
          got.push([index, message.n]); if (got.length === 100) r();
        }));
        const answer = await call('test_channel', { count: 100, onMessage: '__CHANNEL__:900020' });
        await done;
        return { answer, got };`);
      assert.deepEqual(result.answer, { value: 100 });
      // Arrival order may differ from index order only if the page must reorder; the bridge orders by index.
      const byIndex = [...result.got].sort((a, b) => a[0] - b[0]);
      assert.deepEqual(byIndex.map(([index, n]) => [index, n]), Array.from({ length: 100 }, (_, i) => [i, i]));
    });
  });

  it('serves assets and dropped files while more save dialogs than the task pool has threads wait for a person', async () => {
    await withHost({}, async (host) => {
      const file = join(tmpdir(), `norvane-drop-${process.pid}.bin`);
      writeFileSync(file, Buffer.from([9, 8, 7]));
      try {
        const dialogs = Math.max(4, cpus().length) + 2;
        const result = await host.eval(`${BRIDGE}
          const stalled = (ms) => new Promise((r) => setTimeout(() => r('stalled'), ms));
          const open = [];
          for (let i = 0; i < ${dialogs}; i++) open.push(call('save_file', {}, new Uint8Array([1]), { 'x-file-name': 'export.txt' }));
          await new Promise((r) => setTimeout(r, 2000));
          const asset = await Promise.race([fetch('/index.html?n=' + Math.random()).then((r) => r.status), stalled(10000)]);
          await call('test_drop_files', { paths: [${JSON.stringify(file)}] });
          const read = await Promise.race([call('dropped_file_read', { id: '1-0' }), stalled(10000)]);
          const pending = await Promise.race([open[0].then(() => 'answered'), stalled(100)]);
          return { asset, read: read.raw ? Array.from(read.raw) : read, pending };`);
        assert.deepEqual(result, { asset: 200, read: [9, 8, 7], pending: 'stalled' });
      } finally {
        rmSync(file, { force: true });
      }
    });
  });

  it('answers an inline command while a slow task runs', async () => {
    await withHost({}, async (host) => {
      const result = await host.eval(`${BRIDGE}
        const slow = call('test_sleep', { ms: 3000 });
        const started = performance.now();
        const quick = await call('test_echo', { text: 'quick' });
        const quickMs = performance.now() - started;
        await slow;
        return { quickMs, slowMs: performance.now() - started, text: quick.value.text };`);
      assert.equal(result.text, 'quick');
      assert.ok(result.quickMs < 1500, `inline call took ${result.quickMs} ms`);
      assert.ok(result.slowMs >= 2900);
    });
  });
});

describe('window events and the close hand-shake', () => {
  it('emits one close request and exits with 0 right after close_ready', async () => {
    await withHost({}, async (host) => {
      await host.bare();
      await host.eval(countEvents('qb://close-requested', 900030));
      await host.request('close');
      await waitFor(() => host.eval('return window.counts["qb://close-requested"] === 1'), { what: 'the close event' });
      await host.request('close'); // a second close while one is under way
      await new Promise((r) => setTimeout(r, 500));
      assert.equal(await host.eval('return window.counts["qb://close-requested"]'), 1);
      assert.equal((await host.state()).exists, true);
      const answeredAt = Date.now();
      await call(host, 'close_ready').catch(() => {});
      const exit = await host.exited;
      assert.equal(exit.code, 0);
      assert.ok(exit.at - answeredAt < 2500, `exited ${exit.at - answeredAt} ms after close_ready`);
    });
  });

  it('exits with 0 about 5 s after the close when the page never answers', async () => {
    await withHost({}, async (host) => {
      await host.bare();
      const closedAt = Date.now();
      await host.request('close');
      const exit = await host.exited;
      assert.equal(exit.code, 0);
      const after = exit.at - closedAt;
      assert.ok(after >= 4800 && after < 9000, `exited ${after} ms after the close`);
    });
  });

  it('does nothing on close_ready when no close was requested', async () => {
    await withHost({}, async (host) => {
      assert.deepEqual(await call(host, 'close_ready'), { value: null });
      await new Promise((r) => setTimeout(r, 1000));
      assert.equal(host.exit, null);
      assert.equal((await host.state()).exists, true);
    });
  });

  it('exits at once with 0 when the close request cannot be emitted', async () => {
    await withHost({ env: { NORVANE_TEST_FAIL_EMIT: 'qb://close-requested' } }, async (host) => {
      await host.bare();
      await host.eval(countEvents('qb://close-requested', 900035));
      const closedAt = Date.now();
      await host.request('close');
      const exit = await host.exited;
      assert.equal(exit.code, 0);
      assert.ok(exit.at - closedAt < 2500, `exited ${exit.at - closedAt} ms after the close`);
    });
  });

  for (const signal of ['SIGTERM', 'SIGINT']) {
    it(`treats ${signal} as an exit request held for the hand-shake`, async () => {
      await withHost({}, async (host) => {
        await host.bare();
        await host.eval(countEvents('qb://close-requested', 900040));
        host.child.kill(signal);
        await waitFor(() => host.eval('return window.counts["qb://close-requested"] === 1'), { what: 'the close event' });
        assert.equal(host.exit, null);
        const answeredAt = Date.now();
        await call(host, 'close_ready').catch(() => {});
        const exit = await host.exited;
        assert.equal(exit.code, 0);
        assert.equal(exit.signal, null);
        assert.ok(exit.at - answeredAt < 2500);
      });
    });
  }

  it("lets the updater's restart code pass unheld: the same program starts again at once", async () => {
    await withHost({}, async (host) => {
      await host.bare(); // nothing in the page would answer a close request
      const before = (await host.state()).builtAtMs;
      const requestedAt = Date.now();
      await host.request('exit', { code: 2147483647 });
      // The new instance connects to the hook again and builds its window anew.
      const restarted = await waitFor(async () => {
        try {
          const state = await host.state();
          return state.builtAtMs > before ? state : null;
        } catch {
          return null;
        }
      }, { what: 'the restarted program' });
      assert.ok(Date.now() - requestedAt < 4500, 'the restart waited for the close hand-shake');
      assert.equal(host.exit, null);
      assert.equal(restarted.exists, true);
    });
  });

  it('emits qb://pause once per minimise and nothing on restore', async () => {
    await withHost({}, async (host) => {
      await waitFor(async () => (await host.state()).visible, { what: 'visible' });
      await host.eval(countEvents('qb://pause', 900050));
      for (const expected of [1, 2]) {
        await minimise(host);
        await waitFor(() => host.eval(`return window.counts['qb://pause'] === ${expected}`), { what: `pause ${expected}` });
        await host.request('unminimize');
        await waitFor(async () => !(await host.state()).minimized, { what: 'restored' });
        await new Promise((r) => setTimeout(r, 400));
        assert.equal(await host.eval(`return window.counts['qb://pause']`), expected);
        assert.equal(await host.eval('return window.lastPayload'), null);
      }
    });
  });
});

describe('link policy in the window', () => {
  it('keeps the page on our origin and hands outside secure links and new windows to the opener', async () => {
    await withHost({}, async (host, opened) => {
      await host.bare();
      await host.eval(`location.href = 'https://example.org/nav'; return true`);
      await waitFor(() => opened().length === 1, { what: 'the navigation to reach the opener' });
      await host.eval(`window.open('mailto:someone@example.com'); return true`);
      await waitFor(() => opened().length >= 2, { what: 'the new window to reach the opener' });
      await host.eval(`location.href = 'http://example.org/plain'; return true`);
      await host.eval(`const a = document.createElement('a'); a.href = 'https://example.net/tab'; a.target = '_blank';
        document.body.append(a); a.click(); return true`);
      await waitFor(() => opened().length >= 3, { what: 'the link with a new-window target' });
      await new Promise((r) => setTimeout(r, 500));
      assert.deepEqual(opened(), ['https://example.org/nav', 'mailto:someone@example.com', 'https://example.net/tab']);
      assert.equal(await host.eval('return location.href'), 'norvane://app/assets/bare-test-document');
    });
  });
});

describe('the mirror behind the channel', () => {
  it('hands out the storage connection with its keys in order, and the scheme answers only with the secret', async () => {
    await withHost({}, async (host) => {
      const result = await host.eval(`${BRIDGE}
        const r = await fetch('ipc://localhost/storage_connection', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}' });
        const text = await r.text();
        const connection = JSON.parse(text);
        const post = (headers) => fetch(connection.url + '/open', { method: 'POST', headers, body: new Uint8Array(0) }).then((a) => a.status);
        return { text, connection, withSecret: await post({ 'x-qb-secret': connection.secret, 'content-type': 'application/octet-stream' }),
                 withoutSecret: await post({ 'content-type': 'application/octet-stream' }),
                 wrongSecret: await post({ 'x-qb-secret': '0'.repeat(64), 'content-type': 'application/octet-stream' }) };`);
      // The answer's own text, since the harness's JSON readers need not keep key order.
      assert.match(result.text, /^\{"url":"qbsql:\/\/store","secret":"[0-9a-f]{64}","transport":"[a-z]+","mode":"[a-z]+"\}$/);
      assert.match(result.connection.secret, /^[0-9a-f]{64}$/);
      assert.equal(result.withSecret, 200);
      assert.equal(result.withoutSecret, 404);
      assert.equal(result.wrongSecret, 404);
    });
  });
});
