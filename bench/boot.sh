#!/usr/bin/env bash
# Cold boot to the first screen drawn, in Chromium and in the host, and a follower's store call round trip beside
# the owner's. Each figure is printed beside its baseline from the same run: a blank page's load for the boots, the
# owner's own call for the follower's. Needs the web builds (scripts/bench.sh builds first); the host part needs the
# host binary and Xvfb and is skipped without them.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
SCRIPT=$(mktemp --suffix=.mjs)
trap 'rm -f "$SCRIPT"' EXIT
cat >"$SCRIPT" <<'EOF'
import { createRequire } from 'node:module';
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { extname, join, normalize, sep } from 'node:path';
import { pathToFileURL } from 'node:url';

const root = process.env.ROOT;
const { chromium } = createRequire(join(root, 'web/package.json'))('playwright-core');
const RUNS = Number(process.env.BOOT_RUNS ?? 5);
const CALLS = Number(process.env.RPC_CALLS ?? 300);
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };

async function serve(folder) {
  const base = join(root, 'web', folder);
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (path === '/blank.html') return res.writeHead(200, { 'content-type': 'text/html' }).end('<!doctype html><title>blank</title><p data-screen="blank">blank</p>');
    let file = normalize(join(base, path));
    try {
      if (!file.startsWith(base + sep) || !(await stat(file)).isFile()) file = join(base, 'index.html');
    } catch {
      file = join(base, 'index.html');
    }
    res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream', 'cache-control': 'no-store' }).end(await readFile(file));
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { url: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}

const chromiumPath = process.env.CHROMIUM_PATH ?? execFileSync('which', ['chromium'], { encoding: 'utf8' }).trim();
const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'];

async function freshContext() {
  const dir = mkdtempSync(join(tmpdir(), 'norvane-bench-'));
  const context = await chromium.launchPersistentContext(dir, { executablePath: chromiumPath, headless: true, args });
  return { context, close: async () => (await context.close(), rmSync(dir, { recursive: true, force: true })) };
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const fmt = (ms) => `${ms.toFixed(1)} ms`;

// Milliseconds from navigation start until an element with a data-screen other than the loading ones is in the page.
const FIRST_SCREEN = `
  new Promise((resolve) => {
    const done = () => {
      const el = document.querySelector('[data-screen]');
      const screen = el && el.getAttribute('data-screen');
      if (screen && !['loading', 'starting', 'landing'].includes(screen)) { resolve(performance.now()); return true; }
      return false;
    };
    if (!done()) new MutationObserver((_, o) => { if (done()) o.disconnect(); }).observe(document, { subtree: true, childList: true, attributes: true });
  })`;

async function bootTimes(url, path) {
  const times = [];
  for (let i = 0; i < RUNS; i++) {
    const { context, close } = await freshContext();
    const page = await context.newPage();
    await page.addInitScript(`window.__firstScreen = ${FIRST_SCREEN};`);
    await page.goto(url + path);
    times.push(await page.evaluate(() => window.__firstScreen));
    await close();
  }
  return times;
}

async function chromiumBoot() {
  const app = await serve('dist-browser');
  const blank = await bootTimes(app.url, '/blank.html');
  const boot = await bootTimes(app.url, '/');
  app.close();
  console.log(`chromium cold boot to first screen: median ${fmt(median(boot))} over ${RUNS} fresh profiles  (baseline: blank page ${fmt(median(blank))})`);
}

async function rpcRoundTrip() {
  const harness = await serve('dist-harness');
  const { context, close } = await freshContext();
  const open = async () => {
    const page = await context.newPage();
    await page.goto(harness.url + '/');
    await page.waitForSelector('body[data-ready="1"]', { state: 'attached' });
    await page.evaluate(() => window.harness['store-client'].open());
    return page;
  };
  const role = (page) => page.evaluate(() => window.harness['store-client'].state().role);
  const owner = await open();
  while ((await role(owner)) !== 'owner') await new Promise((r) => setTimeout(r, 20));
  const follower = await open();
  while ((await role(follower)) !== 'follower') await new Promise((r) => setTimeout(r, 20));
  const measure = (page) =>
    page.evaluate(async (calls) => {
      const m = window.harness['store-client'];
      await m.call('setMeta', ['bench', { n: 1 }]);
      for (let i = 0; i < 20; i++) await m.call('getMeta', ['bench']);
      const times = [];
      for (let i = 0; i < calls; i++) {
        const t = performance.now();
        await m.call('getMeta', ['bench']);
        times.push(performance.now() - t);
      }
      times.sort((a, b) => a - b);
      return { median: times[Math.floor(times.length / 2)], p95: times[Math.floor(times.length * 0.95)] };
    }, CALLS);
  const own = await measure(owner);
  const follow = await measure(follower);
  await close();
  harness.close();
  console.log(
    `store call round trip, follower: median ${fmt(follow.median)}, p95 ${fmt(follow.p95)} over ${CALLS} calls  ` +
      `(baseline: owner median ${fmt(own.median)}, p95 ${fmt(own.p95)}; ${(follow.median / own.median).toFixed(1)}x)`,
  );
}

async function hostBoot() {
  const bin = process.env.NORVANE_BIN ?? join(root, 'build/src/norvane');
  if (!existsSync(bin)) return console.log(`host cold boot: skipped (${bin} is missing)`);
  const harness = await import(pathToFileURL(join(root, 'tests/host/harness.mjs')).href);
  const display = await harness.startDisplay();
  const times = [];
  const loaded = [];
  try {
    for (let i = 0; i < RUNS; i++) {
      const profile = harness.freshProfile();
      const host = await harness.startHost({ profile, env: display.env });
      try {
        await harness.waitFor(async () => (await host.state()).pageLoaded, { what: 'the page' });
        loaded.push(Date.now() - host.spawnedAt);
        const screen = await harness.waitFor(
          () => host.eval(`const s = document.querySelector('[data-screen]')?.getAttribute('data-screen'); return s && !['loading','starting','landing'].includes(s) ? s : null;`),
          { what: 'the first screen' },
        );
        times.push(Date.now() - host.spawnedAt);
        if (i === 0) console.log(`host first screen: ${screen}`);
      } finally {
        await host.stop();
        profile.remove();
      }
    }
  } finally {
    display.stop();
  }
  console.log(`host cold boot to first screen: median ${fmt(median(times))} over ${RUNS} fresh profiles  (baseline: page loaded ${fmt(median(loaded))})`);
}

await chromiumBoot();
await rpcRoundTrip();
await hostBoot().catch((error) => console.log(`host cold boot: skipped (${error.message})`));
EOF
ROOT="$ROOT" node "$SCRIPT"
