// Drives the real data worker from browser tests: start workers, call their operations, and reach into the
// origin-private file system the way the browser itself would (deleting files, listing them).

import type { WorkerEvent, WorkerReply } from '../../../src/store/protocol';

interface Running {
  worker: Worker;
  nextId: number;
  pending: Map<number, { resolve(value: unknown): void; reject(error: Error): void }>;
  events: WorkerEvent[];
}

const workers = new Map<number, Running>();
let nextWorker = 1;

/** Starts a data worker and returns its number for later calls. */
export function startWorker(): number {
  const worker = new Worker(new URL('../../../src/store/worker/entry.ts', import.meta.url), { type: 'module' });
  const running: Running = { worker, nextId: 1, pending: new Map(), events: [] };
  worker.addEventListener('message', (event: MessageEvent) => {
    const data = event.data as WorkerReply | WorkerEvent;
    if ('event' in data) {
      running.events.push(data);
      return;
    }
    const call = running.pending.get(data.id);
    if (!call) return;
    running.pending.delete(data.id);
    if ('error' in data) call.reject(new Error(data.error));
    else call.resolve(data.result);
  });
  worker.addEventListener('error', () => {
    for (const call of running.pending.values()) call.reject(new Error('database worker crashed'));
    running.pending.clear();
  });
  const key = nextWorker++;
  workers.set(key, running);
  return key;
}

function running(key: number): Running {
  const found = workers.get(key);
  if (!found) throw new Error(`no worker ${key}`);
  return found;
}

/** `requestKey` names the request as the store client's call id does: a write under a done key is not run again. */
export function call(key: number, op: string, args: unknown[] = [], requestKey?: string): Promise<unknown> {
  const w = running(key);
  const id = w.nextId++;
  return new Promise((resolve, reject) => {
    w.pending.set(id, { resolve, reject });
    w.worker.postMessage(requestKey === undefined ? { id, op, args } : { id, op, args, key: requestKey });
  });
}

/** Posts any message as it is, for tests of malformed requests; resolves with the raw reply. */
export function postRaw(key: number, message: unknown): Promise<unknown> {
  const w = running(key);
  return new Promise((resolve) => {
    const listener = (event: MessageEvent) => {
      if (!('event' in event.data)) {
        w.worker.removeEventListener('message', listener);
        resolve(event.data);
      }
    };
    w.worker.addEventListener('message', listener);
    w.worker.postMessage(message);
  });
}

export function events(key: number): WorkerEvent[] {
  return running(key).events;
}

export function stopWorker(key: number): void {
  running(key).worker.terminate();
  workers.delete(key);
}

/** Calls an operation and tells the result as text or the error message, so tests compare plain values. */
export async function attempt(key: number, op: string, args: unknown[] = []): Promise<{ result?: unknown; error?: string }> {
  try {
    return { result: await call(key, op, args) };
  } catch (error) {
    return { error: (error as Error).message };
  }
}

/** A Yjs-free update stand-in is not enough for the store (it merges); the page builds real updates. */
export async function textUpdate(text: string): Promise<Uint8Array> {
  const Y = await import('yjs');
  const doc = new Y.Doc();
  doc.getText('t').insert(0, text);
  return Y.encodeStateAsUpdate(doc);
}

export async function readText(state: Uint8Array | null): Promise<string> {
  const Y = await import('yjs');
  const doc = new Y.Doc();
  if (state) Y.applyUpdate(doc, state);
  return doc.getText('t').toString();
}

export async function appendText(key: number, name: string, text: string): Promise<void> {
  await call(key, 'appendUpdates', [name, [await textUpdate(text)]]);
}

export async function loadText(key: number, name: string): Promise<string> {
  return readText((await call(key, 'loadDoc', [name])) as Uint8Array | null);
}

export async function opfsNames(): Promise<string[]> {
  const root = await navigator.storage.getDirectory();
  const names: string[] = [];
  for await (const name of (root as unknown as { keys(): AsyncIterable<string> }).keys()) names.push(name);
  return names.sort();
}

export async function opfsRemove(name: string): Promise<void> {
  const root = await navigator.storage.getDirectory();
  await root.removeEntry(name, { recursive: true });
}

export async function opfsReadText(name: string): Promise<string | null> {
  const root = await navigator.storage.getDirectory();
  try {
    return await (await (await root.getFileHandle(name)).getFile()).text();
  } catch {
    return null;
  }
}

/** Stores the text as a blob under its SHA-256 and returns the hash. */
export async function putTextBlob(key: number, text: string, mime = 'text/plain'): Promise<string> {
  const bytes = new TextEncoder().encode(text);
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  const hash = Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
  await call(key, 'putBlob', [hash, mime, bytes]);
  return hash;
}

export async function getTextBlob(key: number, hash: string): Promise<{ mime: string; text: string } | null> {
  const blob = (await call(key, 'getBlob', [hash])) as { mime: string; data: Uint8Array } | null;
  return blob && { mime: blob.mime, text: new TextDecoder().decode(blob.data) };
}

// ---- benchmark helpers (bench/store.sh); the figures are measured here in the page, as the application would see them

let benchUpdates: Uint8Array[] = [];

/** Prepares `count` real document updates of about `size` bytes each, outside any timing. */
export async function benchPrepareUpdates(count: number, size: number): Promise<number> {
  const Y = await import('yjs');
  const doc = new Y.Doc();
  const text = doc.getText('t');
  benchUpdates = [];
  doc.on('update', (u: Uint8Array) => benchUpdates.push(u));
  const chunk = 'abcdefghijklmnopqrstuvwxyz0123456789'.repeat(Math.ceil(size / 36)).slice(0, size - 24);
  for (let i = 0; i < count; i++) text.insert(text.length, chunk);
  return benchUpdates.reduce((sum, u) => sum + u.byteLength, 0) / count;
}

let benchRequest = 0;

/** Times each appendUpdates call of the prepared updates, one update per call, each under its own request key. */
export async function benchAppends(key: number, name: string): Promise<{ times: number[]; totalMs: number }> {
  const times: number[] = [];
  const start = performance.now();
  for (const update of benchUpdates) {
    const t = performance.now();
    await call(key, 'appendUpdates', [name, [update]], `bench:${benchRequest++}`);
    times.push(performance.now() - t);
  }
  return { times, totalMs: performance.now() - start };
}

let raw: Running | null = null;

function rawCall(op: string, args: unknown[] = []): Promise<unknown> {
  const w = raw!;
  const id = w.nextId++;
  return new Promise((resolve, reject) => {
    w.pending.set(id, { resolve, reject });
    w.worker.postMessage({ id, op, args });
  });
}

export async function benchStartRaw(): Promise<void> {
  const worker = new Worker(new URL('../../../../bench/store/raw-worker.ts', import.meta.url), { type: 'module' });
  raw = { worker, nextId: 1, pending: new Map(), events: [] };
  worker.addEventListener('message', (event: MessageEvent) => {
    const call = raw!.pending.get(event.data.id);
    raw!.pending.delete(event.data.id);
    if (event.data.error) call?.reject(new Error(event.data.error));
    else call?.resolve(event.data.result);
  });
  await rawCall('setup');
}

/** The same transactions straight on sqlite-wasm, one message per transaction like the store's calls. */
export async function benchRawAppends(): Promise<{ times: number[]; totalMs: number }> {
  const times: number[] = [];
  const start = performance.now();
  for (const update of benchUpdates) {
    const t = performance.now();
    await rawCall('append', [update]);
    times.push(performance.now() - t);
  }
  return { times, totalMs: performance.now() - start };
}

/** One prepared update straight on sqlite-wasm, timed as `benchRawAppends` times each: for interleaving with the store's. */
export async function benchRawAppend(index: number): Promise<number> {
  const t = performance.now();
  await rawCall('append', [benchUpdates[index % benchUpdates.length]]);
  return performance.now() - t;
}

/** Ends the raw worker, letting go of its pool's files. */
export function benchStopRaw(): void {
  raw?.worker.terminate();
  raw = null;
}

/** The same transactions timed inside the raw worker (no message round trip). */
export async function benchRawLoop(): Promise<{ times: number[]; totalMs: number }> {
  const start = performance.now();
  const times = (await rawCall('loop', [benchUpdates])) as number[];
  return { times, totalMs: performance.now() - start };
}

/** A page document of `blocks` paragraphs in the block editor's shape, written as one snapshot plus `edits` updates. */
export async function benchStorePage(key: number, name: string, blocks: number, edits: number): Promise<{ bytes: number }> {
  const Y = await import('yjs');
  const doc = new Y.Doc();
  const group = new Y.XmlElement('blockGroup');
  doc.getXmlFragment('content').insert(0, [group]);
  const containers: InstanceType<typeof Y.XmlElement>[] = [];
  for (let i = 0; i < blocks; i++) {
    const container = new Y.XmlElement('blockContainer');
    container.setAttribute('id', 'block' + i);
    const paragraph = new Y.XmlElement('paragraph');
    paragraph.insert(0, [new Y.XmlText(`Paragraph ${i}: the quick brown fox jumps over the lazy dog.`)]);
    container.insert(0, [paragraph]);
    containers.push(container);
  }
  group.insert(0, containers as any);
  const state = Y.encodeStateAsUpdate(doc);
  await call(key, 'compactDoc', [name, state, 0]);
  if (raw) await rawCall('putState', [state]);
  const updates: Uint8Array[] = [];
  doc.on('update', (u: Uint8Array) => updates.push(u));
  for (let i = 0; i < edits; i++) ((containers[i].get(0) as any).get(0) as InstanceType<typeof Y.XmlText>).insert(0, 'edit ');
  if (updates.length > 0) await call(key, 'appendUpdates', [name, updates]);
  return { bytes: state.byteLength };
}

export async function benchLoads(key: number, name: string, rounds: number): Promise<number[]> {
  const times: number[] = [];
  for (let i = 0; i < rounds; i++) {
    const t = performance.now();
    await call(key, 'loadDoc', [name]);
    times.push(performance.now() - t);
  }
  return times;
}

/** Baseline of a load: the same bytes read back with one SELECT and handed to the page. */
export async function benchRawLoads(rounds: number): Promise<number[]> {
  const times: number[] = [];
  for (let i = 0; i < rounds; i++) {
    const t = performance.now();
    await rawCall('getState');
    times.push(performance.now() - t);
  }
  return times;
}
