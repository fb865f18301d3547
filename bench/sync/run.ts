// The sync benchmark (bench/sync.sh). Every figure is printed beside its baseline from the same run: the same
// documents over one raw ws socket that speaks the sync protocol itself (authentication, sync step 1 and 2, the
// server's acknowledgement) with no provider, no store and no dirty list.
import { createRequire } from 'node:module';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import type WebSocketType from 'ws';
import * as Y from 'yjs';
import { createDocManager } from '../../web/src/documents/doc-manager';
import { FakeStore } from '../../web/src/documents/testing/fake-store';
import { createSyncConnection, isSyncOrigin, type SyncConnection } from '../../web/src/sync/sync-connection';
import type { SyncEnv } from '../../web/src/sync/sync-env';

const serverModule = pathToFileURL(resolve(import.meta.dirname, '../../tests/server/index.mjs')).href;
const { startTestServer } = (await import(/* @vite-ignore */ serverModule)) as typeof import('../../tests/server/index.mjs');

// ws is read from the web package at run time: a bundled copy loses its native fallbacks.
const WebSocket = createRequire(resolve(import.meta.dirname, '../../web/package.json'))('ws') as typeof WebSocketType;
type WebSocket = WebSocketType;
// The sync protocol's message types (y-protocols/sync).
const messageYjsSyncStep1 = 0;
const messageYjsSyncStep2 = 1;
const messageYjsUpdate = 2;

const EDITS = Number(process.env.BENCH_EDITS ?? 200);
const TYPE_SYNC = 0;
const TYPE_AUTH = 2;
const TYPE_SYNC_STATUS = 8;

class Store extends FakeStore {
  async listDocs(prefix: string): Promise<string[]> {
    return [...this.docs.keys()].filter((name) => name.startsWith(prefix));
  }
}

const env: SyncEnv = { isOnline: () => true, isVisible: () => true, subscribe: () => () => undefined };
const noLock = <T>(_name: string, work: () => Promise<T>) => work();

function edit(text: string, doc = new Y.Doc()): Uint8Array {
  doc.getText('t').insert(0, text);
  return Y.encodeStateAsUpdate(doc);
}

function percentile(sorted: number[], p: number): number {
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

// --- the raw socket: frames written and read by hand ---

function varUint(value: number): number[] {
  const out: number[] = [];
  while (value >= 0x80) {
    out.push((value & 0x7f) | 0x80);
    value >>>= 7;
  }
  out.push(value);
  return out;
}
const varBytes = (bytes: Uint8Array) => [...varUint(bytes.length), ...bytes];
const varString = (text: string) => varBytes(new TextEncoder().encode(text));

function reader(bytes: Uint8Array) {
  let at = 0;
  const uint = () => {
    let value = 0;
    let shift = 0;
    for (;;) {
      const byte = bytes[at++];
      value += (byte & 0x7f) * 2 ** shift;
      shift += 7;
      if (byte < 0x80) return value;
    }
  };
  const chunk = () => {
    const length = uint();
    const out = bytes.subarray(at, at + length);
    at += length;
    return out;
  };
  return { uint, chunk, string: () => new TextDecoder().decode(chunk()) };
}

class RawClient {
  private readonly socket: WebSocket;
  private readonly waiting = new Map<string, { kind: 'step2' | 'ack'; resolve(update?: Uint8Array): void }[]>();

  private constructor(socket: WebSocket) {
    this.socket = socket;
    socket.on('message', (data: Buffer) => this.receive(new Uint8Array(data)));
  }

  static async open(url: string): Promise<RawClient> {
    const socket = new WebSocket(url);
    await new Promise((done, fail) => {
      socket.once('open', done);
      socket.once('error', fail);
    });
    return new RawClient(socket);
  }

  private take(name: string, kind: 'step2' | 'ack', update?: Uint8Array): void {
    const list = this.waiting.get(name) ?? [];
    const at = list.findIndex((entry) => entry.kind === kind);
    if (at >= 0) list.splice(at, 1)[0].resolve(update);
  }

  private receive(bytes: Uint8Array): void {
    const read = reader(bytes);
    const name = read.string();
    const type = read.uint();
    if (type === TYPE_SYNC) {
      const step = read.uint();
      if (step === messageYjsSyncStep2) this.take(name, 'step2', read.chunk());
    } else if (type === TYPE_SYNC_STATUS) {
      if (read.uint() === 1) this.take(name, 'ack');
    }
  }

  private wait(name: string, kind: 'step2' | 'ack'): Promise<Uint8Array | undefined> {
    return new Promise((resolve) => {
      const list = this.waiting.get(name) ?? [];
      this.waiting.set(name, list);
      list.push({ kind, resolve });
    });
  }

  /** Authenticates the document and runs sync step 1: the server's answer is what this side lacks. */
  async sync(name: string, ticket: string, doc: Y.Doc): Promise<void> {
    const answer = this.wait(name, 'step2');
    this.socket.send(new Uint8Array([...varString(name), ...varUint(TYPE_AUTH), 0, ...varString(ticket)]));
    this.socket.send(new Uint8Array([...varString(name), ...varUint(TYPE_SYNC), messageYjsSyncStep1, ...varBytes(Y.encodeStateVector(doc))]));
    const update = await answer;
    if (update) Y.applyUpdate(doc, update);
  }

  /** Sends an update and waits for the server's acknowledgement. */
  async push(name: string, update: Uint8Array): Promise<void> {
    const ack = this.wait(name, 'ack');
    this.socket.send(new Uint8Array([...varString(name), ...varUint(TYPE_SYNC), messageYjsUpdate, ...varBytes(update)]));
    await ack;
  }

  close(): void {
    this.socket.close();
  }
}

async function inBatches<T>(items: T[], width: number, work: (item: T) => Promise<void>): Promise<void> {
  let next = 0;
  await Promise.all(Array.from({ length: width }, async () => {
    while (next < items.length) await work(items[next++]);
  }));
}

// --- the world ---

const server = await startTestServer({ tls: false });
const wsUrl = server.url.replace(/^http/, 'ws') + '/api/sync';
const signUp = await fetch(server.url + '/api/v1/auth/sign-up/email', {
  method: 'POST',
  headers: { 'content-type': 'application/json' },
  body: JSON.stringify({ name: 'Bench', email: 'bench@example.test', password: 'long-enough-pw' }),
});
const token = signUp.headers.get('set-auth-token')!;
const userId = server.state.users[0].id;
const call = async (path: string, init: RequestInit = {}) => {
  const response = await fetch(server.url + path, { ...init, headers: { authorization: 'Bearer ' + token, 'content-type': 'application/json' } });
  if (!response.ok) throw Object.assign(new Error('status ' + response.status), { status: response.status });
  return response.json();
};
const ticket = async () => (await call('/api/v1/sync/ticket', { method: 'POST', body: JSON.stringify({ contentVersion: 6 }) })).ticket as string;

let workspaces = 0;
function workspace(): string {
  const id = 'bench' + workspaces++;
  server.state.workspaces.push({ id, name: id, ownerId: userId, members: [{ userId, role: 'owner' }], createdAt: '', files: [] });
  return id;
}

function connect(workspaceId: string, store: Store): { sync: SyncConnection; docs: ReturnType<typeof createDocManager>; destroy(): void } {
  const docs = createDocManager({ store, workspaceId, createChannel: () => null, lifecycle: false, isRemoteOrigin: isSyncOrigin, unloadDelayMs: 50 });
  const sync = createSyncConnection({
    docs,
    store,
    workspaceId,
    url: wsUrl,
    getTicket: ticket,
    listServerDocs: (since, cursor) => {
      const query = new URLSearchParams();
      if (since !== undefined) query.set('since', since);
      if (cursor !== undefined) query.set('cursor', cursor);
      return call(`/api/v1/workspaces/${workspaceId}/docs?${query}`);
    },
    isOwner: () => true,
    onOwnerChange: () => () => undefined,
    env,
    withLock: noLock,
    WebSocketPolyfill: WebSocket,
  });
  return {
    sync,
    docs,
    destroy() {
      sync.destroy();
      docs.destroy();
    },
  };
}

/** Time from the connection's start until its first background pass has ended. */
async function timePass(workspaceId: string, store: Store): Promise<number> {
  const start = performance.now();
  const client = connect(workspaceId, store);
  await new Promise<void>((done) => {
    let ran = false;
    client.sync.progress.subscribe((value) => {
      if (value) ran = true;
      else if (ran) done();
    });
  });
  const ms = performance.now() - start;
  client.destroy();
  return ms;
}

async function catchUp(count: number): Promise<{ pass: number; raw: number }> {
  server.state.sync.pageSize = 500;
  const names = (id: string) => Array.from({ length: count }, (_, i) => `ws:${id}:page:p${i}`);
  const withChanges = (id: string) => {
    server.sync.change(`ws:${id}:index`, edit('index'));
    for (const name of names(id)) server.sync.change(name, edit(name));
  };
  const passWorkspace = workspace();
  withChanges(passWorkspace);
  const store = new Store();
  // Not the first pass on this device: only what the server lists is worked.
  await store.setMeta(`sync.cursor:${passWorkspace}`, new Date(0).toISOString());
  const pass = await timePass(passWorkspace, store);

  const rawWorkspace = workspace();
  withChanges(rawWorkspace);
  const raw = await RawClient.open(wsUrl);
  const rawTicket = await ticket();
  const start = performance.now();
  await inBatches([`ws:${rawWorkspace}:index`, ...names(rawWorkspace)], 3, (name) => raw.sync(name, rawTicket, new Y.Doc()));
  const rawMs = performance.now() - start;
  raw.close();
  return { pass: count / (pass / 1000), raw: count / (rawMs / 1000) };
}

async function firstPass(count: number): Promise<{ pass: number; raw: number }> {
  const passWorkspace = workspace();
  const store = new Store();
  for (let i = 0; i < count; i++) store.docs.set(`ws:${passWorkspace}:page:p${i}`, [edit('local ' + i)]);
  const pass = await timePass(passWorkspace, store);

  const rawWorkspace = workspace();
  const raw = await RawClient.open(wsUrl);
  const rawTicket = await ticket();
  const start = performance.now();
  await inBatches(Array.from({ length: count }, (_, i) => i), 3, async (i) => {
    const name = `ws:${rawWorkspace}:page:p${i}`;
    const doc = new Y.Doc();
    await raw.sync(name, rawTicket, doc);
    await raw.push(name, edit('local ' + i, doc));
  });
  const rawMs = performance.now() - start;
  raw.close();
  return { pass: count / (pass / 1000), raw: count / (rawMs / 1000) };
}

async function editToAck(): Promise<{ edit: number[]; raw: number[] }> {
  const id = workspace();
  const client = connect(id, new Store());
  const kib = 'x'.repeat(1024);
  const pageName = `ws:${id}:page:edit`;
  const indexName = `ws:${id}:index`;
  const index = await client.docs.open(indexName);
  await client.sync.whenSynced(indexName, 10_000);
  const page = await client.docs.open(pageName);
  await client.sync.whenSynced(pageName, 10_000);
  await client.sync.settle(10_000);
  const times: number[] = [];
  for (let i = 0; i < EDITS + 20; i++) {
    const acknowledged = new Promise<void>((done) => {
      const stop = client.sync.pending.subscribe((count) => {
        if (count === 0) {
          stop();
          done();
        }
      });
    });
    const start = performance.now();
    page.doc.getText('t').insert(0, kib);
    await acknowledged;
    if (i >= 20) times.push(performance.now() - start);
  }
  index.release();
  page.release();
  client.destroy();

  const raw = await RawClient.open(wsUrl);
  const rawTicket = await ticket();
  const rawName = `ws:${workspace()}:page:edit`;
  const doc = new Y.Doc();
  await raw.sync(rawName, rawTicket, doc);
  const rawTimes: number[] = [];
  for (let i = 0; i < EDITS + 20; i++) {
    let update: Uint8Array = new Uint8Array();
    const capture = (u: Uint8Array) => (update = u);
    doc.on('update', capture);
    doc.getText('t').insert(0, kib);
    doc.off('update', capture);
    const start = performance.now();
    await raw.push(rawName, update);
    if (i >= 20) rawTimes.push(performance.now() - start);
  }
  raw.close();
  return { edit: times.sort((a, b) => a - b), raw: rawTimes.sort((a, b) => a - b) };
}

const rate = (n: number) => n.toFixed(0).padStart(7) + ' documents/s';
try {
  console.log('Catch-up of server-changed documents (background pass, concurrency 3 / raw socket, 3 at a time)');
  for (const count of [1000, 5000]) {
    const result = await catchUp(count);
    console.log(`  ${String(count).padStart(5)} documents   pass ${rate(result.pass)}   raw ${rate(result.raw)}`);
  }
  console.log('First pass over local documents (opened, attached, uploaded / raw: step 1, update, acknowledgement)');
  const first = await firstPass(10_000);
  console.log(`  10000 documents   pass ${rate(first.pass)}   raw ${rate(first.raw)}`);
  const acks = await editToAck();
  const line = (label: string, list: number[]) => `  ${label.padEnd(34)} p50 ${percentile(list, 50).toFixed(3)} ms, p99 ${percentile(list, 99).toFixed(3)} ms`;
  console.log(`A 1 KiB edit to its acknowledgement (${EDITS} edits)`);
  console.log(line('edit to dirty mark cleared', acks.edit));
  console.log(line('baseline: raw frame round trip', acks.raw));
} finally {
  await server.close();
}
