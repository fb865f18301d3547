// The workspace key benchmarks inside the real host's webview (WebKitGTK), from the same page code bundled as a script.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { freshProfile, repoRoot, startDisplay, startHost } from '../../tests/host/harness.mjs';

const root = mkdtempSync(join(tmpdir(), 'norvane-bench-keys-'));
const out = join(root, 'e2ee-probe.js');
execFileSync(join(repoRoot, 'web/node_modules/.bin/rolldown'), ['e2e/host-bundles/e2ee.ts', '--format', 'iife', '-o', out], { cwd: join(repoRoot, 'web'), stdio: 'ignore' });
const display = await startDisplay();
const profile = freshProfile();
const host = await startHost({ profile, env: display.env });
try {
  await host.ready();
  await host.eval(`${readFileSync(out, 'utf8')}; return true`);
  console.log(JSON.stringify(await host.eval(`return await window.e2eeProbe.keysBench(${Number(process.env.BENCH_SCALE ?? 1)})`)));
} finally {
  await host.stop();
  profile.remove();
  display.stop();
  rmSync(root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
}
