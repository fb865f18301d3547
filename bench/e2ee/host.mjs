// The encryption benchmarks inside the real host's webview (WebKitGTK), from the same page code bundled as a script.
// The argument names the probe's benchmark: "bench" (account keys and sealed forms, the default) or "keysBench".
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { freshProfile, repoRoot, startDisplay, startHost } from '../../tests/host/harness.mjs';

const root = mkdtempSync(join(tmpdir(), 'norvane-bench-e2ee-'));
const out = join(root, 'e2ee-probe.js');
execFileSync(join(repoRoot, 'web/node_modules/.bin/rolldown'), ['e2e/host-bundles/e2ee.ts', '--format', 'iife', '-o', out], { cwd: join(repoRoot, 'web'), stdio: 'ignore' });
const display = await startDisplay();
const profile = freshProfile();
const host = await startHost({ profile, env: display.env });
try {
  await host.ready();
  await host.eval(`${readFileSync(out, 'utf8')}; return true`);
  const which = process.argv[2] === 'keysBench' ? 'keysBench' : 'bench';
  console.log(JSON.stringify(await host.eval(`return await window.e2eeProbe.${which}(${Number(process.env.BENCH_SCALE ?? 1)})`)));
} finally {
  await host.stop();
  profile.remove();
  display.stop();
  rmSync(root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
}
