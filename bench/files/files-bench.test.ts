// Upload benchmark, run by bench/files.sh in Node. Each figure stands beside a baseline in the same run:
// - the upload queue sending 1,000 × 100 KB and 10,000 × 1 KB blobs to the loopback test server (blobs/s, the
//   metadata bytes it writes per blob), beside plain PUTs of the same blobs at concurrency 2;
// - enqueueAll over 10,000 documents, beside one Latin-1 scan of the same bytes.
// BENCH_FILES_SCALE (1) scales the counts.
import { it } from 'vitest';
// yjs is the web app's package; the bench folder has no node_modules of its own.
import * as Y from '../../web/node_modules/yjs/dist/yjs.mjs';
import { startTestServer } from '../../tests/server/index.mjs';
import { createBlobApi } from '../../web/src/files/blob-http';
import { BlobUploadQueue } from '../../web/src/files/upload-queue';
import { WorkspaceRequestError } from '../../web/src/session/errors';
import { MemoryStore } from '../../web/src/store/memory/memory-store';

const SCALE = Number(process.env.BENCH_FILES_SCALE ?? 1);
const seconds = (ms: number) => `${(ms / 1000).toFixed(2)} s`;
const perSecond = (n: number, ms: number) => `${Math.round(n / (ms / 1000))} blobs/s`;

/** The store with every metadata write counted in JSON bytes. */
class CountingStore extends MemoryStore {
  metaBytes = 0;
  override async setMeta(key: string, value: unknown): Promise<void> {
    this.metaBytes += JSON.stringify(value).length;
    return super.setMeta(key, value);
  }
}

/** Bytes that differ for every seed (it leads them) and do not compress. */
function randomBytes(size: number, seed: number): Uint8Array {
  const bytes = new Uint8Array(size);
  let x = seed >>> 0;
  for (let i = 4; i < size; i++) {
    x = (Math.imul(x, 1103515245) + 12345) >>> 0;
    bytes[i] = x >>> 24;
  }
  new DataView(bytes.buffer).setUint32(0, seed);
  return bytes;
}

async function serverWorkspace(server: any, token: string, id: string) {
  const res = await fetch(server.url + '/api/v1/workspaces', {
    method: 'POST',
    headers: { 'content-type': 'application/json', authorization: 'Bearer ' + token },
    body: JSON.stringify({ id, name: id }),
  });
  if (!res.ok) throw new Error('workspace ' + res.status);
}

/** The application's request shape (errors as WorkspaceRequestError) over plain fetch with the bearer token. */
const requestWith = (server: any, token: string) => async (path: string, init: RequestInit = {}) => {
  let res: Response;
  try {
    res = await fetch(server.url + path, { ...init, headers: { ...(init.headers as Record<string, string>), authorization: 'Bearer ' + token } });
  } catch (error) {
    throw new WorkspaceRequestError((error as Error).message, 0);
  }
  if (res.ok) return res;
  await res.arrayBuffer();
  throw new WorkspaceRequestError(`Request failed (${res.status})`, res.status);
};

async function queueRun(label: string, count: number, size: number) {
  const server = await startTestServer({ tls: false, maxFileBytes: 50 * 1048576 });
  try {
    const signUp = await fetch(server.url + '/api/v1/auth/sign-up/email', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ name: label, email: `${label}@example.test`, password: 'long-enough-pw' }),
    });
    const token = signUp.headers.get('set-auth-token')!;
    await serverWorkspace(server, token, 'wq');
    await serverWorkspace(server, token, 'wp');
    const api = createBlobApi(requestWith(server, token));
    const store = new CountingStore();
    const hashes: string[] = [];
    for (let i = 0; i < count; i++) hashes.push((await store.putBlob(new Blob([randomBytes(size, i + 1) as BlobPart], { type: 'image/png' }))).hash);

    // Plain PUTs, two at a time, of the same blobs to a second workspace.
    let next = 0;
    const plainStart = performance.now();
    await Promise.all(
      [0, 1].map(async () => {
        while (next < hashes.length) {
          const hash = hashes[next++];
          await api.uploadBlob('wp', hash, (await store.getBlob(hash))!);
        }
      }),
    );
    const plainMs = performance.now() - plainStart;

    await store.setMeta('blob.pending:wq', hashes);
    store.metaBytes = 0;
    const start = performance.now();
    const queue = new BlobUploadQueue({
      store,
      workspaceId: 'wq',
      upload: (hash, blob) => api.uploadBlob('wq', hash, blob),
      exists: (hash) => api.blobExists('wq', hash),
      isOwner: () => true,
      lock: null,
      channel: null,
    });
    await new Promise<void>((resolve) => {
      const stop = queue.pending.subscribe((n) => {
        if (n === 0) {
          stop();
          resolve();
        }
      });
    });
    await queue.idle();
    const queueMs = performance.now() - start;
    queue.destroy();
    const stored = [...(server.state.blobs as Map<string, unknown>).keys()].filter((key) => key.startsWith('wq/')).length;
    if (stored !== count) {
      const failed = Object.values((await store.getMeta<Record<string, unknown>>('blob.failed:wq')) ?? {}).slice(0, 3);
      const attempts = Object.values((await store.getMeta<Record<string, unknown>>('blob.attempts:wq')) ?? {}).slice(0, 3);
      throw new Error(`${stored} of ${count} reached the server: ${JSON.stringify({ failed, attempts, pending: ((await store.getMeta<string[]>('blob.pending:wq')) ?? []).length })}`);
    }
    console.log(
      `queue ${count} × ${size / 1024} KB: ${seconds(queueMs)} (${perSecond(count, queueMs)}), ${Math.round(store.metaBytes / count)} metadata bytes per blob` +
        ` | plain PUTs at concurrency 2: ${seconds(plainMs)} (${perSecond(count, plainMs)})`,
    );
  } finally {
    await server.close();
  }
}

it('uploads through the queue beside plain PUTs', { timeout: 1_800_000 }, async () => {
  await queueRun('big', Math.round(1000 * SCALE), 100 * 1024);
  await queueRun('small', Math.round(10000 * SCALE), 1024);
});

it('enqueues every referenced blob beside one Latin-1 scan', { timeout: 600_000 }, async () => {
  const count = Math.round(10000 * SCALE);
  const store = new MemoryStore();
  const docs: Uint8Array[] = [];
  for (let i = 0; i < count; i++) {
    const doc = new Y.Doc();
    const hash = (i.toString(16).padStart(8, '0') + 'ab').repeat(7).slice(0, 64);
    doc.getText('t').insert(0, `Page ${i} text around a picture blob:${hash} and more text `.repeat(4));
    const update = Y.encodeStateAsUpdate(doc);
    docs.push(update);
    await store.appendUpdates(`ws:w1:page:${i}`, [update]);
  }
  const queue = new BlobUploadQueue({ store, workspaceId: 'w1', upload: async () => undefined, isOwner: () => false, lock: null, channel: null });
  const start = performance.now();
  const found = await queue.enqueueAll();
  const enqueueMs = performance.now() - start;
  queue.destroy();

  const scanStart = performance.now();
  const seen = new Set<string>();
  const decoder = new TextDecoder('latin1');
  for (const bytes of docs) for (const match of decoder.decode(bytes).matchAll(/blob:([0-9a-f]{64})/g)) seen.add(match[1]);
  const scanMs = performance.now() - scanStart;
  if (seen.size !== found) throw new Error(`found ${found}, the scan ${seen.size}`);
  const bytes = docs.reduce((sum, d) => sum + d.byteLength, 0);
  console.log(`enqueueAll over ${count} documents (${(bytes / 1048576).toFixed(1)} MB): ${seconds(enqueueMs)} | one Latin-1 scan of the same bytes: ${seconds(scanMs)}`);
});
