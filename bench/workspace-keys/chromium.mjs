// The workspace key benchmarks on the harness page in Chromium.
import { withHarnessPage } from '../support/web.mjs';

const result = await withHarnessPage('workspace-keys', (_page, call) => call('workspace-keys', 'bench', Number(process.env.BENCH_SCALE ?? 1)));
console.log(JSON.stringify(result));
