// The command channel measured inside the real webview: the round trip of an inline command (close_ready, which
// does nothing without a close request) and a 16 MiB raw body to a task command, each beside a plain fetch of a
// static resource from the asset scheme in the same page and run.
import { readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { freshProfile, repoRoot, startDisplay, startHost } from '../../tests/host/harness.mjs';

const CALLS = Number(process.env.BENCH_CALLS ?? 2000);
const BIG_ROUNDS = Number(process.env.BENCH_BIG_ROUNDS ?? 10);

// The largest embedded asset stands in for a big static resource.
const assetsDir = join(repoRoot, 'web/dist-desktop/assets');
const [largest] = readdirSync(assetsDir).map((name) => [name, statSync(join(assetsDir, name)).size]).sort((a, b) => b[1] - a[1]);

const display = await startDisplay();
const profile = freshProfile();
const host = await startHost({ profile, env: display.env });
let result;
try {
  await host.ready();
  await host.bare();
  result = await host.eval(`
    const quantile = (xs, q) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(q * s.length))]; };
    const stats = (xs) => ({ p50: quantile(xs, 0.5), p99: quantile(xs, 0.99), mean: xs.reduce((a, b) => a + b, 0) / xs.length });
    const post = (name, init) => fetch('ipc://localhost/' + encodeURIComponent(name), { method: 'POST', ...init });
    const inlineCall = () => post('close_ready', { headers: { 'Content-Type': 'application/json' }, body: '{}' }).then((r) => r.json());
    const assetFetch = () => fetch('/index.html', { cache: 'no-store' }).then((r) => r.text());
    for (let i = 0; i < 100; i++) { await inlineCall(); await assetFetch(); }
    // The page's clock has 1 ms steps, so each sample is the mean of a block of 10 calls made one after another.
    const inline = [], asset = [];
    for (let i = 0; i < ${CALLS} / 10; i++) {
      let t = performance.now(); for (let k = 0; k < 10; k++) await inlineCall(); inline.push((performance.now() - t) / 10);
      t = performance.now(); for (let k = 0; k < 10; k++) await assetFetch(); asset.push((performance.now() - t) / 10);
    }
    const largest = '/assets/${largest[0]}', largestBytes = ${largest[1]};
    const body = new Uint8Array(16 * 1024 * 1024).map((_, i) => i & 255);
    const raw = [], big = [];
    for (let i = 0; i < ${BIG_ROUNDS}; i++) {
      let t = performance.now();
      const answer = await post('test_raw_length', { headers: { 'Content-Type': 'application/octet-stream' }, body }).then((r) => r.json());
      if (answer.length !== body.length) throw new Error('the body did not arrive whole');
      raw.push(performance.now() - t);
      t = performance.now(); await fetch(largest, { cache: 'no-store' }).then((r) => r.arrayBuffer()); big.push(performance.now() - t);
    }
    return { inline: stats(inline), asset: stats(asset), raw: stats(raw), big: stats(big), largest, largestBytes };`);
} finally {
  await host.stop();
  profile.remove();
  display.stop();
}
const ms = (x) => `${x.toFixed(3)} ms`;
const mibps = (bytes, t) => `${(bytes / 1048576 / (t / 1000)).toFixed(0)} MiB/s`;
console.log(`inline command round trip (${CALLS} calls, close_ready; samples are means of 10 calls)`);
console.log(`  command:                 p50 ${ms(result.inline.p50)}, p99 ${ms(result.inline.p99)}`);
console.log(`  baseline, asset fetch:   p50 ${ms(result.asset.p50)}, p99 ${ms(result.asset.p99)} (/index.html)`);
console.log(`16 MiB raw body to a task command (${BIG_ROUNDS} calls)`);
console.log(`  command:                 p50 ${ms(result.raw.p50)}, ${mibps(16 * 1048576, result.raw.p50)}`);
console.log(`  baseline, asset fetch:   p50 ${ms(result.big.p50)}, ${mibps(result.largestBytes, result.big.p50)} ` +
  `(${result.largest.replace('norvane://app', '')}, ${(result.largestBytes / 1024).toFixed(0)} KiB)`);
