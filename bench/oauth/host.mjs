// The sign-in listener inside the real host (a test build): for each round the page starts a listener, this
// process sends the browser's callback and reads the answer, and the page notes when the query arrived on its
// channel; then a listener is started and cancelled in the page, timed until its null arrives. Beside it, the same
// request against a loopback server that blocks in accept (bench_blocking_loopback), in the same run.
import { spawn } from 'node:child_process';
import { connect } from 'node:net';
import { join } from 'node:path';
import { BRIDGE, freshProfile, repoRoot, startDisplay, startHost } from '../../tests/host/harness.mjs';
import { summary } from '../support/web.mjs';

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 200);
const baselineBinary = join(repoRoot, process.env.BUILD_DIR ?? 'build', 'bench/oauth/bench_blocking_loopback');
const epochNow = () => performance.timeOrigin + performance.now();

/** Sends the callback and resolves, with the time it was sent, once the whole answer is read. */
function sendCallback(port) {
  return new Promise((resolve, reject) => {
    const socket = connect(port, '127.0.0.1');
    let sentAt = 0;
    socket.on('connect', () => {
      sentAt = epochNow();
      socket.write(`GET /callback?code=a&state=bench HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n\r\n`);
    });
    socket.on('data', () => {});
    socket.on('end', () => resolve({ sentAt, answeredAt: epochNow() }));
    socket.on('error', reject);
  });
}

const display = await startDisplay();
const profile = freshProfile();
const baseline = spawn(baselineBinary, [], { stdio: ['ignore', 'pipe', 'ignore'] });
const baselinePort = await new Promise((resolve) => baseline.stdout.once('data', (d) => resolve(Number(String(d).trim()))));
const host = await startHost({ profile, env: display.env });
try {
  await host.ready();
  const start = `${BRIDGE}
    const id = 900000 + Math.floor(Math.random() * 100000);
    window.__bench = new Promise((resolve) => testIpc.channels.set(id, (_index, message) => resolve({ at: performance.timeOrigin + performance.now(), message })));
    const started = await call('oauth_loopback_start', { onResult: '__CHANNEL__:' + id, state: 'bench' });
    return started.value.port;`;
  const listener = { query: [], answer: [], cancel: [] };
  const blocking = [];
  for (let round = 0; round < ROUNDS + 10; round++) {
    const port = await host.eval(start);
    const { sentAt, answeredAt } = await sendCallback(port);
    const arrived = await host.eval('const got = await window.__bench; return got.message === "code=a&state=bench" ? got.at : null;');
    if (arrived === null) throw new Error('the query did not reach the page');
    const base = await sendCallback(baselinePort);
    const cancelled = await host.eval(`${start.replace('return started.value.port;', '')}
      const before = performance.now(); await call('oauth_loopback_cancel');
      const got = await window.__bench; if (got.message !== null) throw new Error('not null');
      return got.at - performance.timeOrigin - before;`);
    if (round < 10) continue;  // warm-up
    listener.query.push(arrived - sentAt);
    listener.answer.push(answeredAt - sentAt);
    listener.cancel.push(cancelled);
    blocking.push(base.answeredAt - base.sentAt);
  }
  console.log(JSON.stringify({ query: summary(listener.query), answer: summary(listener.answer), cancel: summary(listener.cancel), blocking: summary(blocking) }));
} finally {
  await host.stop();
  baseline.kill();
  profile.remove();
  display.stop();
}
