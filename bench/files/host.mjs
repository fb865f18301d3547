// Files in the real host's webview (WebKitGTK): a 50 MB fetch-and-store from the loopback TLS test server (bounded
// read, sniffing, SHA-256 check, kept in a page-side store) beside one GET plus one SHA-256, and a 4000 × 3000 photo
// pasted into a page until its image block stands (preparation in the page's image worker, then the store) beside
// decoding, drawing and encoding it on the page. Medians of RUNS (3); prints one JSON line.
import { execFileSync } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { call, signUp } from '../../tests/server/client.mjs';
import { makeTestCa, startTestServer } from '../../tests/server/index.mjs';
import { freshProfile, repoRoot, startDisplay, startHost, waitFor } from '../../tests/host/harness.mjs';

const RUNS = Number(process.env.RUNS ?? 3);
const SIZE = 50 * 1024 * 1024;
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

const root = mkdtempSync(join(tmpdir(), 'norvane-bench-files-'));
const out = join(root, 'files-probe.js');
execFileSync(join(repoRoot, 'web/node_modules/.bin/rolldown'), ['e2e/host-bundles/files.ts', '--format', 'iife', '-o', out], { cwd: join(repoRoot, 'web'), stdio: 'ignore' });
const server = await startTestServer({ ca: makeTestCa(), maxFileBytes: SIZE + 1024 });
const display = await startDisplay();
const profile = freshProfile();
let host;
try {
  const { token } = await signUp(server, 'bench@example.test');
  await call(server, 'POST', '/api/v1/workspaces', { token, body: { id: 'wb', name: 'bench' } });
  const bytes = randomBytes(SIZE);
  const hash = createHash('sha256').update(bytes).digest('hex');
  const put = await call(server, 'PUT', `/api/v1/workspaces/wb/blobs/${hash}`, { token, body: bytes, headers: { 'content-type': 'application/octet-stream' } });
  if (put.status >= 300) throw new Error('seed upload ' + put.status);

  host = await startHost({ profile, env: { ...display.env, NORVANE_TEST_TRUST_CERT: server.certFile } });
  await host.ready();
  await waitFor(async () => (await host.eval(`return !!document.querySelector('[data-screen="setup"]')`)) === true, { what: 'the setup screen', timeout: 60000 });
  await host.eval(`[...document.querySelectorAll('button')].find((b) => b.textContent === 'Create workspace').click(); return true`);
  await waitFor(async () => (await host.eval(`return !!document.querySelector('[data-screen="page"] [contenteditable="true"]')`)) === true, { what: 'the page', timeout: 60000 });
  await host.eval(`${readFileSync(out, 'utf8')}; return true`);

  const fetched = [];
  for (let i = 0; i < RUNS; i++) fetched.push(await host.eval(`return await window.filesProbe.fetchStore(${JSON.stringify(server.url)}, ${JSON.stringify(token)}, 'wb', ${JSON.stringify(hash)})`));
  const pasted = [];
  for (let i = 0; i < RUNS; i++) {
    const baseline = await host.eval(`return await window.filesProbe.photoBaseline(${i + 1})`);
    const pasteMs = await host.eval(`
      // A pasted picture replaces a selected one, so the new block is told by its source.
      const sources = () => [...document.querySelectorAll('[data-screen="page"] [data-content-type="image"]')].map((b) => b.getAttribute('data-src'));
      const before = sources();
      const data = new DataTransfer();
      data.items.add(new File([window.__photo], 'photo.png', { type: 'image/png' }));
      const target = document.querySelector('[data-screen="page"] [contenteditable="true"]');
      target.focus();
      const event = new Event('paste', { bubbles: true, cancelable: true });
      Object.defineProperty(event, 'clipboardData', { value: data });
      const start = performance.now();
      target.dispatchEvent(event);
      while (sources().every((src) => before.includes(src))) {
        if (performance.now() - start > 60000) throw new Error('no image block: ' + document.body.innerText.slice(-300));
        await new Promise((resolve) => setTimeout(resolve, 5));
      }
      return performance.now() - start;`);
    pasted.push({ ...baseline, pasteMs });
  }
  const pick = (list, key) => median(list.map((run) => run[key]));
  console.log(JSON.stringify({
    storeMs: pick(fetched, 'storeMs'), plainMs: pick(fetched, 'plainMs'), storePeakMb: fetched[0].storePeakMb, plainPeakMb: fetched[0].plainPeakMb,
    pasteMs: pick(pasted, 'pasteMs'), pageMs: pick(pasted, 'ms'), pageType: pasted[0].type, inputBytes: pasted[0].inputBytes,
  }));
} finally {
  await host?.stop();
  profile.remove();
  display.stop();
  await server.close();
  rmSync(root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
}
