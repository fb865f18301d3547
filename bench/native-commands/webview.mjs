// dropped_file_read of a 50 MB file and save_file of a 50 MB body through the real webview (a test build of the
// host), each timed in the page from the call to the last byte; prints the medians in ms as JSON.
// Usage: node webview.mjs FILE SAVE_PATH RUNS
import { spawn } from 'node:child_process';
import { openSync, readFileSync, statSync, rmSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { freshProfile, startHost, waitFor } from '../../tests/host/harness.mjs';

const [file, savePath, runsText] = process.argv.slice(2);
const runs = Number(runsText);

let display = { env: {}, stop() {} };
if (!process.env.DISPLAY) {
  const dir = mkdtempSync(join(tmpdir(), 'norvane-bench-display-'));
  const fd = openSync(join(dir, 'display'), 'w');
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', fd],
  });
  const number = await waitFor(() => readFileSync(join(dir, 'display'), 'utf8').trim(), { what: 'Xvfb' });
  display = { env: { DISPLAY: `:${number}`, NO_AT_BRIDGE: '1' }, stop: () => { xvfb.kill(); rmSync(dir, { recursive: true, force: true }); } };
}

const profile = freshProfile();
const host = await startHost({ profile, env: { ...display.env, NORVANE_TEST_SAVE_TO: savePath } });
try {
  await host.ready();
  const figures = await host.eval(`
    const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
    const post = (name, init) => fetch('ipc://localhost/' + name, { method: 'POST', ...init });
    await post('test_drop_files', { headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ x: 0, y: 0, paths: [${JSON.stringify(file)}] }) });
    const reads = [];
    let bytes;
    for (let i = 0; i < ${runs}; i++) {
      const start = performance.now();
      const response = await post('dropped_file_read', { headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ id: '1-0' }) });
      if (!response.ok) throw new Error(await response.text());
      bytes = new Uint8Array(await response.arrayBuffer());
      reads.push(performance.now() - start);
    }
    const saves = [];
    for (let i = 0; i < ${runs}; i++) {
      const start = performance.now();
      const response = await post('save_file', { headers: { 'Content-Type': 'application/octet-stream',
        'x-file-name': 'bench.bin' }, body: bytes });
      if (!response.ok) throw new Error(await response.text());
      await response.text();
      saves.push(performance.now() - start);
    }
    return { read: median(reads), save: median(saves), length: bytes.length };`);
  if (figures.length !== statSync(file).size || statSync(savePath).size !== figures.length) {
    throw new Error('the bytes did not arrive whole');
  }
  console.log(JSON.stringify(figures));
} finally {
  await host.stop();
  rmSync(profile.root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  display.stop();
}
