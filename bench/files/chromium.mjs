// Files in Chromium: a 50 MB fetch-and-store from the loopback test server into the application's store (bounded
// read, type sniffing, SHA-256 check, store) beside one GET plus one SHA-256 of the same bytes; and preparing a
// 4000 × 3000 photo in the image worker beside decoding, drawing and encoding it on the page. Medians of RUNS (3).
import { createHash, randomBytes } from 'node:crypto';
import { startTestServer } from '../../tests/server/index.mjs';
import { withHarnessPage } from '../support/web.mjs';

const RUNS = Number(process.env.RUNS ?? 3);
const SIZE = 50 * 1024 * 1024;
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const ms = (value) => `${value.toFixed(0)} ms`;
const mb = (value) => `${value.toFixed(0)} MB`;

const origins = [];
const server = await startTestServer({ tls: false, origins, maxFileBytes: SIZE + 1024 });
try {
  const signUp = await fetch(server.url + '/api/v1/auth/sign-up/email', {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ name: 'bench', email: 'bench@example.test', password: 'long-enough-pw' }),
  });
  const token = signUp.headers.get('set-auth-token');
  const auth = { authorization: 'Bearer ' + token };
  await fetch(server.url + '/api/v1/workspaces', { method: 'POST', headers: { ...auth, 'content-type': 'application/json' }, body: JSON.stringify({ id: 'wb', name: 'bench' }) });
  const bytes = randomBytes(SIZE);
  const hash = createHash('sha256').update(bytes).digest('hex');
  const put = await fetch(`${server.url}/api/v1/workspaces/wb/blobs/${hash}`, { method: 'PUT', headers: { ...auth, 'content-type': 'application/octet-stream' }, body: bytes });
  if (!put.ok) throw new Error('seed upload ' + put.status);

  await withHarnessPage('files', async (page, call) => {
    origins.push(new URL(page.url()).origin);
    const runs = [];
    for (let i = 0; i < RUNS; i++) runs.push(await call('files', 'fetchStoreRun', server.url, token, 'wb', hash));
    const pick = (key) => median(runs.map((run) => run[key]));
    console.log(
      `Chromium 50 MB fetch-and-store: ${ms(pick('storeMs'))}, JS heap peak +${mb(pick('storePeakMb'))}` +
        ` | one GET + one SHA-256: ${ms(pick('plainMs'))}, JS heap peak +${mb(pick('plainPeakMb'))}`,
    );
    const prepared = [];
    for (let i = 0; i < RUNS; i++) prepared.push(await call('files', 'prepareRun'));
    const first = prepared[0];
    console.log(
      `Chromium prepareImage 4000 × 3000 (${mb(first.inputBytes / 1048576)} PNG → ${first.outType} ${(first.outBytes / 1024).toFixed(0)} KB): ` +
        `${ms(median(prepared.map((p) => p.prepareMs)))} | decode, draw and encode on the page: ${ms(median(prepared.map((p) => p.plainMs)))}`,
    );
  }, {
    // Precise heap figures rather than Chromium's rounded, lazily updated ones.
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--enable-precise-memory-info'],
  });
} finally {
  await server.close();
}
