// The encryption benchmarks on the harness page in Chromium.
import { withHarnessPage } from '../support/web.mjs';

const result = await withHarnessPage('e2ee', (_page, call) => call('e2ee', 'bench', Number(process.env.BENCH_SCALE ?? 1)));
console.log(JSON.stringify(result));
