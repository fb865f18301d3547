// The sealed-documents benchmark (bench/sealed.sh). Each figure is printed beside its baseline from the same run.
import * as Y from 'yjs';
import { sealFile, openSealedFile } from '../../web/src/sync/sealed/sealed-files';
import { encryptTargets } from '../../web/src/sync/sealed/encrypt-targets';
import { FakeKeyring, makeDevice, ManualClock, Relay } from '../../web/src/sync/sealed/testing/bridge-fixture';
import { addNode, startCryptWorld } from '../../web/src/sync/sealed/testing/crypt-world';
import type { Target } from '../../web/src/sync/sealed/targets';

const FILE_BYTES = 50 * 1024 * 1024;
const PAGES = Number(process.env.BENCH_PAGES ?? 1000);
const EDITS = 200;

const now = () => performance.now();
const mbps = (bytes: number, ms: number) => bytes / 1e6 / (ms / 1000);
const f = (n: number) => n.toFixed(n < 10 ? 3 : 1);

async function bareGcm(key: CryptoKey, bytes: Uint8Array): Promise<{ encryptMs: number; decryptMs: number }> {
  const iv = crypto.getRandomValues(new Uint8Array(12));
  let at = now();
  const sealed = await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, bytes as Uint8Array<ArrayBuffer>);
  const encryptMs = now() - at;
  at = now();
  await crypto.subtle.decrypt({ name: 'AES-GCM', iv }, key, sealed);
  return { encryptMs, decryptMs: now() - at };
}

async function files(key: CryptoKey): Promise<void> {
  const bytes = new Uint8Array(FILE_BYTES);
  for (let at = 0; at < bytes.length; at += 65536) crypto.getRandomValues(bytes.subarray(at, at + 65536));
  const keyring = { current: async () => ({ epoch: 1, key }), forEpoch: async () => key };
  let at = now();
  const sealed = await sealFile(new Blob([bytes]), keyring);
  const sealMs = now() - at;
  at = now();
  await openSealedFile(sealed, keyring);
  const openMs = now() - at;
  const bare = await bareGcm(key, bytes);
  console.log(`  50 MB file          seal ${f(mbps(FILE_BYTES, sealMs))} MB/s, open ${f(mbps(FILE_BYTES, openMs))} MB/s   baseline: AES-GCM ${f(mbps(FILE_BYTES, bare.encryptMs))} / ${f(mbps(FILE_BYTES, bare.decryptMs))} MB/s`);
}

async function bridge(key: CryptoKey): Promise<void> {
  const clock = new ManualClock();
  const device = makeDevice(new Relay(), clock);
  device.keyring.keys.set(1, key);
  await device.bridge.ready;
  const text = device.inner.getText('t');
  // Edits through the bridge, each sealed on its own (the batch flushed at once), 100 at most so none compacts.
  const editMs: number[] = [];
  const bareMs: number[] = [];
  for (let i = 0; i < Math.min(EDITS, 100); i++) {
    let at = now();
    const before = Y.encodeStateVector(device.inner);
    text.insert(text.length, 'word ');
    await device.bridge.flush();
    editMs.push(now() - at);
    at = now();
    const update = Y.encodeStateAsUpdate(device.inner, before);
    await crypto.subtle.encrypt({ name: 'AES-GCM', iv: crypto.getRandomValues(new Uint8Array(12)) }, key, update as Uint8Array<ArrayBuffer>);
    bareMs.push(now() - at);
  }
  const mean = (values: number[]) => values.reduce((a, b) => a + b, 0) / values.length;
  console.log(`  bridge edit         ${f(mean(editMs))} ms an edit   baseline: encodeStateAsUpdate + AES-GCM of it ${f(mean(bareMs))} ms`);
  // The 101st entry compacts all of them into one snapshot.
  while (device.outer.getArray('entries').length < 100) {
    text.insert(text.length, 'x');
    await device.bridge.flush();
  }
  text.insert(text.length, 'last');
  let at = now();
  // The flush seals the 101st entry and starts the compaction; settling waits for it in the bridge's queue.
  await device.bridge.flush();
  await device.bridge.settle();
  const compactMs = now() - at;
  at = now();
  const state = Y.encodeStateAsUpdate(device.inner);
  await crypto.subtle.encrypt({ name: 'AES-GCM', iv: crypto.getRandomValues(new Uint8Array(12)) }, key, state as Uint8Array<ArrayBuffer>);
  const bareState = now() - at;
  console.log(`  101st entry + compaction ${f(compactMs)} ms (entries left: ${device.outer.getArray('entries').length})   baseline: encodeStateAsUpdate + AES-GCM of the state ${f(bareState)} ms`);
  device.bridge.destroy();
}

async function pages(key: CryptoKey): Promise<void> {
  const world = await startCryptWorld();
  try {
    const user = await world.signUp('bench@example.test');
    const keyring = new FakeKeyring();
    keyring.keys.set(1, key);
    const client = await world.cryptClient(user, keyring);
    const ids = Array.from({ length: PAGES }, (_, i) => 'p' + i);
    client.index.transact(() => ids.forEach((id) => addNode(client.index, id)));
    let at = now();
    const handles = await Promise.all(ids.map((id) => client.docs.open(client.name('page', id))));
    handles.forEach((handle, i) => handle.doc.getText('t').insert(0, 'the words of page ' + i));
    await Promise.all(ids.map((id) => client.sync.whenConfirmed(client.name('page', id), 120_000)));
    const plainMs = now() - at;
    const targets: Target[] = ids.map((id) => ({ id, kind: 'page' }));
    at = now();
    const result = await encryptTargets(client.ctx, targets);
    const encryptMs = now() - at;
    handles.forEach((handle) => handle.release());
    if (result.done !== PAGES) throw new Error('encrypted ' + result.done + ': ' + result.error);
    console.log(`  ${PAGES} pages         encrypted in ${f(encryptMs)} ms (${f(PAGES / (encryptMs / 1000))} pages/s)   baseline: synced plain in ${f(plainMs)} ms (${f(PAGES / (plainMs / 1000))} pages/s)`);
  } finally {
    await world.close();
  }
}

const key = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
console.log('Sealed documents and files (Node ' + process.version + ')');
await files(key);
await bridge(key);
await pages(key);
process.exit(0);
