// Process start to window shown: norvane (its first screen shows the window) beside an empty WebKitGTK window
// loading a blank page, alternating runs in the same display; then the size of the executable and its assets.
import { spawn } from 'node:child_process';
import { readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { freshProfile, repoRoot, startDisplay, startHost, waitFor } from '../../tests/host/harness.mjs';

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 7);
const buildDir = process.env.BUILD_DIR ? join(repoRoot, process.env.BUILD_DIR) : join(repoRoot, 'build');
const blank = join(buildDir, 'bench/host/bench_blank_window');

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (xs) => `median ${median(xs).toFixed(0)} ms, min ${Math.min(...xs).toFixed(0)} ms, max ${Math.max(...xs).toFixed(0)} ms`;

async function norvaneOnce(display) {
  const profile = freshProfile();
  const host = await startHost({ profile, env: display.env });
  const state = await waitFor(async () => {
    const s = await host.state();
    return s.shownAtMs ? s : null;
  }, { what: 'shown' });
  await host.stop();
  profile.remove();
  return state.shownAtMs - host.spawnedAt;
}

async function blankOnce(display) {
  const started = Date.now();
  const child = spawn(blank, [], { env: { ...process.env, ...display.env }, stdio: ['ignore', 'pipe', 'ignore'] });
  let out = '';
  child.stdout.on('data', (d) => (out += d));
  await new Promise((r) => child.on('exit', r));
  const shown = Number(/shown ([\d.]+)/.exec(out)?.[1]);
  return shown - started;
}

function folderSize(folder) {
  let total = 0;
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    total += entry.isDirectory() ? folderSize(path) : statSync(path).size;
  }
  return total;
}

const display = await startDisplay();
const host = [];
const baseline = [];
try {
  await norvaneOnce(display); // warm the file cache for both
  await blankOnce(display);
  for (let i = 0; i < ROUNDS; i++) {
    host.push(await norvaneOnce(display));
    baseline.push(await blankOnce(display));
  }
} finally {
  display.stop();
}
const mib = (n) => `${(n / 1048576).toFixed(2)} MiB`;
console.log(`start to window shown (${ROUNDS} runs each)`);
console.log(`  norvane:                    ${fmt(host)}`);
console.log(`  baseline, blank WebKitGTK:  ${fmt(baseline)}`);
console.log(`  norvane minus baseline:     ${(median(host) - median(baseline)).toFixed(0)} ms (medians)`);
console.log('sizes');
console.log(`  executable:                 ${mib(statSync(join(buildDir, 'src/norvane')).size)}`);
console.log(`  embedded assets (brotli):   ${mib(statSync(join(buildDir, 'src/assets_embedded.bin')).size)}`);
console.log(`  web build (uncompressed):   ${mib(folderSize(join(repoRoot, 'web/dist-desktop')))}`);
