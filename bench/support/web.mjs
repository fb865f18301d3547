// What the browser benchmarks share: the repository root, playwright-core from web/, and a loopback server for a
// built web folder (unknown paths answer index.html, as the app's own servers do).

import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve, sep } from 'node:path';

export const repo = resolve(new URL('.', import.meta.url).pathname, '../..');
const require = createRequire(join(repo, 'web/package.json'));
export const { chromium } = require('playwright-core');

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.css': 'text/css' };

export function serve(root) {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    let file = normalize(join(root, path));
    try {
      if (!file.startsWith(root + sep) || !statSync(file).isFile()) file = join(root, 'index.html');
      res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' }).end(readFileSync(file));
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise((ok) =>
    server.listen(0, '127.0.0.1', () => ok({ url: `http://127.0.0.1:${server.address().port}`, server })),
  );
}

/**
 * Debian's Chromium on a fresh profile in `profileDir`, kept off the network; `options` go to playwright, its `args`
 * after our own flags.
 */
export function launchChromium(profileDir, { args = [], ...options } = {}) {
  return chromium.launchPersistentContext(profileDir, {
    executablePath: execFileSync('which', ['chromium'], { encoding: 'utf8' }).trim(),
    headless: true,
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync', ...args],
    ...options,
  });
}

/** Chromium flags that draw a frame as soon as there is work, so a keystroke's time is its own, not the wait for vsync. */
export const UNTHROTTLED_FRAMES = ['--disable-frame-rate-limit', '--disable-gpu-vsync'];

/** The spread of a list of times: fastest, slowest and the percentiles the benchmarks print. */
export function summary(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { min: sorted[0], p50: at(0.5), p90: at(0.9), p95: at(0.95), p99: at(0.99), max: sorted.at(-1) };
}

/**
 * Runs `body(page, call, scratch)` on the harness build in Debian's Chromium with a throwaway profile; `call(module,
 * fn, ...args)` calls a function of a harness module in the page, `scratch` is a folder for the benchmark's own
 * files. The browser, server, profile and folder go afterwards.
 */
export async function withHarnessPage(label, body, options = {}) {
  const base = mkdtempSync(join(tmpdir(), `norvane-bench-${label}-`));
  const { url, server } = await serve(join(repo, 'web/dist-harness'));
  const context = await launchChromium(join(base, 'profile'), options);
  try {
    const page = await context.newPage();
    await page.goto(url + '/');
    await page.waitForSelector('body[data-ready="1"]', { state: 'attached' });
    const call = (module, fn, ...args) =>
      page.evaluate(([module, fn, args]) => window.harness[module][fn](...args), [module, fn, args]);
    return await body(page, call, base);
  } finally {
    await context.close();
    server.close();
    rmSync(base, { recursive: true, force: true });
  }
}
