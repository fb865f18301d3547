// apiFetch of a small JSON route (the server information) on the loopback TLS test server, from the harness page
// running the desktop adapter over a fake channel, beside a bare fetch with a fixed header in the same run.
import { startTestServer } from '../../tests/server/index.mjs';
import { summary, withHarnessPage } from '../support/web.mjs';

const CALLS = Number(process.env.BENCH_CALLS ?? 2000);
const origins = [];
const server = await startTestServer({ origins });
const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--ignore-certificate-errors-spki-list=' + server.spki];
try {
  const times = await withHarnessPage('session', async (page, call) => {
    origins.push(new URL(page.url()).origin);
    await call('session', 'desktop', server.url, 'bench-token');
    return call('session', 'timeReads', server.url, CALLS);
  }, { args });
  console.log(JSON.stringify({ api: summary(times.api), bare: summary(times.bare), apiRate: CALLS / (times.apiWall / 1000), bareRate: CALLS / (times.bareWall / 1000) }));
} finally {
  await server.close();
}
