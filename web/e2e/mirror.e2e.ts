import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer, connect, type Server } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterEach, beforeEach, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { StorageConnection } from '../src/store/protocol';
import { callHarness, openBrowser, openHarness, type Session } from './support/browser';

// The real data worker in Chromium (real OPFS) against the real native store, served over HTTP by the native
// test program. NORVANE_MIRROR_SERVER names another build of it.
const SERVER = process.env.NORVANE_MIRROR_SERVER ?? resolve(__dirname, '../../build/tests/mirror/norvane_mirror_server');

const h = callHarness;
const store = (page: Page, fn: string, ...args: unknown[]) => h(page, 'store', fn, ...args);
const mirror = (page: Page, fn: string, ...args: unknown[]) => h(page, 'mirror', fn, ...args);

const SECRET = 'ab'.repeat(32);

/** One run of the native server on a data folder; `restart` brings it back on the same port with the same secret. */
class NativeServer {
  private child: ChildProcess | null = null;
  connection!: StorageConnection;
  constructor(
    readonly dataDir: string,
    private readonly origin: string,
    private readonly mode = 'mirror',
  ) {}

  async start(port = 0): Promise<StorageConnection> {
    const child = spawn(SERVER, ['--data-dir', this.dataDir, '--origin', this.origin, '--port', String(port), '--mode', this.mode], {
      env: { ...process.env, NORVANE_MIRROR_SECRET: SECRET },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    this.child = child;
    const line = await new Promise<string>((resolveLine, reject) => {
      let out = '';
      child.stdout!.on('data', (d) => {
        out += d;
        const newline = out.indexOf('\n');
        if (newline >= 0) resolveLine(out.slice(0, newline));
      });
      child.on('exit', (code) => reject(new Error(`the native server ended with ${code}`)));
    });
    this.connection = JSON.parse(line);
    return this.connection;
  }

  async kill(): Promise<void> {
    const child = this.child;
    if (!child || child.exitCode !== null || child.signalCode !== null) return;
    const exited = new Promise((r) => child.once('exit', r));
    child.kill('SIGKILL');
    await exited;
  }

  async restart(): Promise<void> {
    await this.kill();
    const port = Number(new URL(this.connection.url).port);
    // The port was just freed; a moment can pass before it can be bound again.
    for (let attempt = 0; ; attempt++) {
      try {
        await this.start(port);
        return;
      } catch (error) {
        if (attempt > 50) throw error;
        await new Promise((r) => setTimeout(r, 100));
      }
    }
  }
}

/** Runs body against a second native server of the given mode on the same data folder, as long as body runs. */
async function besideNative(mode: string, body: (connection: StorageConnection) => Promise<void>): Promise<void> {
  const other = new NativeServer(dataDir, inject('harnessUrl'), mode);
  try {
    await body(await other.start());
  } finally {
    await other.kill();
  }
}

/** A TCP relay in front of a native server that keeps the requests ("POST /mapply") it passed on; a body may run
 * straight into the next request's line. */
async function requestLineRelay(target: StorageConnection): Promise<{ connection: StorageConnection; lines: () => string[]; close: () => void }> {
  const port = Number(new URL(target.url).port);
  const streams: string[] = [];
  const server: Server = createServer((client) => {
    const at = streams.push('') - 1;
    const upstream = connect(port, '127.0.0.1');
    client.on('data', (chunk) => {
      streams[at] += chunk.toString('latin1');
      upstream.write(chunk);
    });
    upstream.on('data', (chunk) => client.write(chunk));
    for (const [a, b] of [[client, upstream], [upstream, client]] as const) {
      a.on('error', () => b.destroy());
      a.on('close', () => b.destroy());
    }
  });
  await new Promise<void>((ok) => server.listen(0, '127.0.0.1', ok));
  const relayPort = (server.address() as { port: number }).port;
  return {
    connection: { ...target, url: `http://127.0.0.1:${relayPort}` },
    lines: () => streams.flatMap((text) => [...text.matchAll(/(OPTIONS|POST|GET) (\/\S*) HTTP\/1\.1\r\n/g)].map((m) => `${m[1]} ${m[2]}`)),
    close: () => server.close(),
  };
}

/** Starts a worker and opens it; a pool still held by a terminated worker fails for a moment, as in store.e2e. */
async function openStore(page: Page, init: object): Promise<number> {
  const deadline = Date.now() + 20000;
  for (;;) {
    const key = (await store(page, 'startWorker')) as number;
    const result = (await store(page, 'call', key, 'init', [init])) as { ok: boolean; reason?: string };
    if (result.ok) return key;
    await store(page, 'stopWorker', key);
    if (result.reason !== 'install-failed' || Date.now() > deadline) throw new Error(JSON.stringify(result));
  }
}

async function flushed(page: Page, key: number): Promise<void> {
  const deadline = Date.now() + 60000;
  while (!(await store(page, 'call', key, 'flushMirror', [5000]))) {
    if (Date.now() > deadline) throw new Error('the mirror did not drain');
  }
}

async function reload(page: Page): Promise<void> {
  await page.reload();
  await page.waitForSelector('body[data-ready="1"]', { state: 'attached' });
}

/** Deletes the site's origin-private storage the way a browser evicting it would; handles close just after a stop. */
async function wipeOpfs(page: Page): Promise<void> {
  const deadline = Date.now() + 20000;
  for (const name of (await store(page, 'opfsNames')) as string[]) {
    for (;;) {
      try {
        await store(page, 'opfsRemove', name);
        break;
      } catch (error) {
        if (Date.now() > deadline) throw error;
        await new Promise((r) => setTimeout(r, 100));
      }
    }
  }
}

const mirrorEvents = async (page: Page, key: number) =>
  ((await store(page, 'events', key)) as { event: string; status?: { state: string } }[]).filter((e) => e.event === 'mirror');

let session: Session;
let dataDir: string;
let native: NativeServer;
let page: Page;

describe.skipIf(!existsSync(SERVER))('the mirror client in Chromium against the native store', () => {
  beforeEach(async () => {
    session = await openBrowser();
    dataDir = mkdtempSync(join(tmpdir(), 'norvane-mirror-'));
    page = await openHarness(session.context, inject('harnessUrl'));
    native = new NativeServer(dataDir, inject('harnessUrl'));
    await native.start();
  });
  afterEach(async () => {
    await native.kill();
    await session.close();
    rmSync(dataDir, { recursive: true, force: true });
  });

  it('mirrors a first run: entry 1 is the store id, and every write follows', async () => {
    expect(await mirror(page, 'nativeState', native.connection)).toEqual({ storeId: null, seq: 0 });
    const key = await openStore(page, { mirror: native.connection });
    await flushed(page, key);
    const storeId = await store(page, 'call', key, 'getMeta', ['mirror_store']);
    expect(storeId).toMatch(/^[0-9a-f]{32}$/);
    expect(await mirror(page, 'nativeState', native.connection)).toEqual({ storeId, seq: 1 });
    const metaRows = (await mirror(page, 'nativeRows', native.connection, 'meta')) as unknown[][];
    expect(metaRows.filter((r) => r[1] === 'mirror_store').map((r) => r[2])).toEqual([JSON.stringify(storeId)]);
    await store(page, 'appendText', key, 'ws:w1:page:p1', 'first words');
    await flushed(page, key);
    expect(await mirror(page, 'nativeState', native.connection)).toEqual({ storeId, seq: 2 });
    expect(await mirror(page, 'nativeText', native.connection, 'ws:w1:page:p1')).toBe('first words');
    expect((await mirrorEvents(page, key)).at(-1)?.status?.state).toBe('on');
  });

  it('restores every document after the browser storage was wiped', async () => {
    let key = await openStore(page, { mirror: native.connection });
    const names = ['ws:w1:page:a', 'ws:w1:page:b', 'ws:w2:page:c'];
    for (const name of names) await store(page, 'appendText', key, name, `text of ${name}`);
    const hash = await store(page, 'putTextBlob', key, 'a file kept natively');
    await store(page, 'call', key, 'setMeta', ['last_workspace', 'w2']);
    await flushed(page, key);
    await store(page, 'stopWorker', key);
    await wipeOpfs(page);
    await reload(page);
    key = await openStore(page, { mirror: native.connection });
    const events = (await store(page, 'events', key)) as { event: string; rows?: number }[];
    expect(events.filter((e) => e.event === 'restore').at(-1)?.rows).toBeGreaterThanOrEqual(5);
    for (const name of names) expect(await store(page, 'loadText', key, name)).toBe(`text of ${name}`);
    expect(await store(page, 'getTextBlob', key, hash)).toEqual({ mime: 'text/plain', text: 'a file kept natively' });
    expect(await store(page, 'call', key, 'getMeta', ['last_workspace'])).toBe('w2');
    expect(await store(page, 'call', key, 'mirrorStatus')).toEqual({ state: 'on', error: null, problem: null, saveError: false });
  });

  it('makes a full copy when the native file was deleted', async () => {
    let key = await openStore(page, {});
    const storeId = ((await store(page, 'call', key, 'probe', [{}])) as { storeId: string }).storeId;
    await store(page, 'stopWorker', key);
    key = await openStore(page, { storeId, mirror: native.connection });
    await store(page, 'appendText', key, 'ws:w1:page:p1', 'copied over');
    await flushed(page, key);
    await store(page, 'stopWorker', key);
    await native.kill();
    for (const suffix of ['', '-wal', '-shm']) rmSync(join(dataDir, `norvane-mirror.sqlite3${suffix}`), { force: true });
    await native.restart();
    await reload(page);
    key = await openStore(page, { storeId, mirror: native.connection });
    await flushed(page, key);
    const local = { storeId: await store(page, 'call', key, 'getMeta', ['mirror_store']), seq: await store(page, 'call', key, 'getMeta', ['mirror_seq']) };
    expect(await mirror(page, 'nativeState', native.connection)).toEqual(local);
    expect(await mirror(page, 'nativeText', native.connection, 'ws:w1:page:p1')).toBe('copied over');
    const states = (await mirrorEvents(page, key)).map((e) => e.status?.state);
    expect(states[0]).toBe('copying');
    expect(states.at(-1)).toBe('on');
  });

  it('runs on its own notes with mirroring off when the native store belongs to another store', async () => {
    let key = await openStore(page, {});
    const storeId = ((await store(page, 'call', key, 'probe', [{}])) as { storeId: string }).storeId;
    await store(page, 'stopWorker', key);
    key = await openStore(page, { storeId, mirror: native.connection });
    await store(page, 'appendText', key, 'ws:w1:page:p1', 'mine');
    await flushed(page, key);
    await store(page, 'stopWorker', key);
    await native.kill();
    for (const suffix of ['', '-wal', '-shm']) rmSync(join(dataDir, `norvane-mirror.sqlite3${suffix}`), { force: true });
    await native.restart();
    // A direct session's open gives the empty native store an id of its own: another store's copy.
    await besideNative('direct', async (direct) => expect(await mirror(page, 'nativeOk', direct, 'open')).toBe('ok'));
    const foreign = (await mirror(page, 'nativeState', native.connection)) as { storeId: string; seq: number };
    await reload(page);
    key = await openStore(page, { storeId, mirror: native.connection });
    expect(await store(page, 'call', key, 'mirrorStatus')).toEqual({
      state: 'off',
      error: "The app's copy belongs to another store.",
      problem: 'foreign',
      saveError: false,
    });
    expect(await store(page, 'loadText', key, 'ws:w1:page:p1')).toBe('mine');
    await store(page, 'appendText', key, 'ws:w1:page:p2', 'still saved here');
    expect(await store(page, 'loadText', key, 'ws:w1:page:p2')).toBe('still saved here');
    expect(await mirror(page, 'nativeState', native.connection)).toEqual(foreign);
  });

  it('copies what a start without the native side wrote once a later start reaches it again', async () => {
    let key = await openStore(page, { mirror: native.connection });
    await store(page, 'appendText', key, 'ws:w1:page:one', 'one');
    await flushed(page, key);
    await store(page, 'stopWorker', key);
    await native.kill();
    await reload(page);
    key = await openStore(page, { mirror: native.connection });
    expect(await store(page, 'call', key, 'mirrorStatus')).toMatchObject({ state: 'off', problem: 'unreachable', saveError: true });
    await store(page, 'appendText', key, 'ws:w1:page:two', 'two');
    await store(page, 'stopWorker', key);
    await native.restart();
    await reload(page);
    key = await openStore(page, { mirror: native.connection });
    await store(page, 'appendText', key, 'ws:w1:page:three', 'three');
    await flushed(page, key);
    for (const text of ['one', 'two', 'three']) expect(await mirror(page, 'nativeText', native.connection, `ws:w1:page:${text}`)).toBe(text);
    const local = { storeId: await store(page, 'call', key, 'getMeta', ['mirror_store']), seq: await store(page, 'call', key, 'getMeta', ['mirror_seq']) };
    expect(await mirror(page, 'nativeState', native.connection)).toEqual(local);
    expect((await mirrorEvents(page, key)).map((e) => e.status?.state)).toEqual(['copying', 'on']);
  });

  it('sends each batch as one request: the browser asks its CORS preflight once per operation, not before every batch', async () => {
    const relay = await requestLineRelay(native.connection);
    try {
      const key = await openStore(page, { mirror: relay.connection });
      for (let i = 0; i < 12; i++) {
        await store(page, 'appendText', key, `ws:w1:page:p${i % 3}`, `edit ${i}`);
        await flushed(page, key);
      }
      const lines = relay.lines();
      expect(lines.filter((line) => line === 'POST /mapply').length).toBeGreaterThanOrEqual(12);
      const preflights = lines.filter((line) => line.startsWith('OPTIONS '));
      // The preflight answer may be kept 600 s: one per operation's address, not one before every request.
      expect(preflights.length).toBe(new Set(preflights).size);
      expect(await mirror(page, 'nativeText', native.connection, 'ws:w1:page:p2')).toContain('edit 11');
    } finally {
      relay.close();
    }
  });

  it('loses nothing when the native side is killed mid-write and brought back', async () => {
    const key = await openStore(page, { mirror: native.connection });
    const writes = page.evaluate(async (key) => {
      const s = (window as any).harness.store;
      for (let i = 0; i < 40; i++) await s.appendText(key, 'ws:w1:page:p1', `${i};`);
    }, key);
    await page.waitForFunction(async (key) => {
      const rows = await (window as any).harness.store.call(key, 'getMeta', ['mirror_seq']);
      return rows >= 10;
    }, key);
    await native.kill();
    await writes;
    for (let i = 40; i < 45; i++) await store(page, 'appendText', key, 'ws:w1:page:p1', `${i};`);
    expect(await store(page, 'call', key, 'flushMirror', [100])).toBe(false);
    expect(((await store(page, 'call', key, 'mirrorStatus')) as { state: string }).state).toBe('retrying');
    await native.restart();
    await flushed(page, key);
    // Each write is its own small document update, so the merged text orders them by client, not by time.
    const local = (await store(page, 'loadText', key, 'ws:w1:page:p1')) as string;
    expect(local.split(';').filter(Boolean).map(Number).sort((a, b) => a - b)).toEqual(Array.from({ length: 45 }, (_, i) => i));
    expect(await mirror(page, 'nativeText', native.connection, 'ws:w1:page:p1')).toBe(local);
    expect((await mirror(page, 'nativeState', native.connection) as { seq: number }).seq).toBe(await store(page, 'call', key, 'getMeta', ['mirror_seq']));
  });
});

describe.skipIf(!existsSync(SERVER))('direct mode in Chromium against the native store', () => {
  beforeEach(async () => {
    session = await openBrowser();
    dataDir = mkdtempSync(join(tmpdir(), 'norvane-direct-'));
    page = await openHarness(session.context, inject('harnessUrl'));
    native = new NativeServer(dataDir, inject('harnessUrl'), 'direct');
    await native.start();
  });
  afterEach(async () => {
    await native.kill();
    await session.close();
    rmSync(dataDir, { recursive: true, force: true });
  });

  it('keeps no local database and reads back what it wrote after a reload', async () => {
    let key = (await store(page, 'startWorker')) as number;
    const probe = (await store(page, 'call', key, 'probe', [{ mirror: native.connection }])) as { ok: boolean; storeId: string };
    expect(probe.storeId).toMatch(/^[0-9a-f]{32}$/);
    expect(await store(page, 'call', key, 'init', [{ mirror: native.connection }])).toEqual({ ok: true });
    await store(page, 'appendText', key, 'ws:w1:page:p1', 'written natively');
    expect(await store(page, 'opfsNames')).toEqual([]);
    // A direct endpoint serves no mirror operations: read the file back through a mirror endpoint of its own.
    await besideNative('mirror', async (reader) => expect(await mirror(page, 'nativeText', reader, 'ws:w1:page:p1')).toBe('written natively'));
    expect(await mirror(page, 'nativeOk', native.connection, 'mstate')).toBe('mirror endpoint answered 404');
    await store(page, 'stopWorker', key);
    await reload(page);
    key = (await store(page, 'startWorker')) as number;
    expect(await store(page, 'call', key, 'init', [{ mirror: native.connection }])).toEqual({ ok: true });
    expect(await store(page, 'loadText', key, 'ws:w1:page:p1')).toBe('written natively');
    expect(await store(page, 'call', key, 'probe', [{ mirror: native.connection }])).toEqual({ ok: true, storeId: probe.storeId });
  });
});
