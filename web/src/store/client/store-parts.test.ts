import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { verifyStoreFromPage } from './store-id-check';
import { isForeign, newClientId, type TabMessage } from './tab-message';
import { BackendClosedError, WORKER_CRASHED, WorkerConnection } from './worker-connection';
import { FakeDisk, FakeWorker } from './testing/fakes';

const notFound = () => Promise.reject(new DOMException('missing', 'NotFoundError'));

/** An origin-private file system root holding the given entries: a folder name maps to true, a file to its text. */
function opfs(entries: Record<string, true | string | Error>) {
  const entry = (name: string) => {
    const value = entries[name];
    if (value === undefined) return notFound();
    if (value instanceof Error) return Promise.reject(value);
    return Promise.resolve(value);
  };
  const root = {
    getDirectoryHandle: (name: string) => entry(name),
    getFileHandle: (name: string) => entry(name).then((text) => ({ getFile: async () => ({ text: async () => text }) })),
  };
  return { getDirectory: async () => root as unknown as FileSystemDirectoryHandle };
}

const ID = 'a'.repeat(32);

describe('verifyStoreFromPage', () => {
  it.each([
    ['the pool folder and the same id', { '.quillbranch-sahpool': true, '.quillbranch-store-id': ` ${ID}\n` }, 'ok'],
    ['no pool folder', { '.quillbranch-store-id': ID }, 'evicted'],
    ['no marker', { '.quillbranch-sahpool': true }, 'evicted'],
    ['an empty marker', { '.quillbranch-sahpool': true, '.quillbranch-store-id': '  ' }, 'transient'],
    ['a marker of another store', { '.quillbranch-sahpool': true, '.quillbranch-store-id': 'b'.repeat(32) }, 'evicted'],
    ['a marker that cannot be read', { '.quillbranch-sahpool': true, '.quillbranch-store-id': new DOMException('busy', 'NoModificationAllowedError') }, 'transient'],
    ['a pool folder that cannot be read', { '.quillbranch-sahpool': new DOMException('x', 'SecurityError') }, 'transient'],
  ] as const)('answers %s with %s', async (_what, entries, expected) => {
    expect(await verifyStoreFromPage(ID, { storage: opfs(entries as Record<string, true | string | Error>) })).toBe(expected);
  });

  it('answers "ok" in a page without the file system and without an expected id once the pool is there', async () => {
    expect(await verifyStoreFromPage(ID, { storage: {} })).toBe('ok');
    expect(await verifyStoreFromPage(undefined, { storage: opfs({ '.quillbranch-sahpool': true }) })).toBe('ok');
  });

  it('answers "transient" when the file system does not answer within 1000 ms', async () => {
    vi.useFakeTimers();
    try {
      const result = verifyStoreFromPage(ID, { storage: { getDirectory: () => new Promise(() => {}) } });
      await vi.advanceTimersByTimeAsync(1000);
      expect(await result).toBe('transient');
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('tab messages', () => {
  it('makes client ids of time, six random base-36 digits and a counter, unique within the page', () => {
    const ids = new Set(Array.from({ length: 200 }, () => newClientId(1700000000000)));
    expect(ids.size).toBe(200);
    for (const id of ids) expect(id).toMatch(/^loyw3v28[0-9a-z]{6}[0-9a-z]+$/);
  });

  it.each([
    ['the same store', 'a', 'a', false],
    ['another store', 'b', 'a', true],
    ['a sender that knows no store', undefined, 'a', false],
    ['a receiver that knows no store', 'b', undefined, false],
  ])('counts a message from %s as foreign: %s', (_what, sender, receiver, foreign) => {
    const message: TabMessage = { t: 'check', s: sender };
    expect(isForeign(message, receiver)).toBe(foreign);
  });
});

describe('WorkerConnection', () => {
  let disk: FakeDisk;
  beforeEach(() => {
    disk = new FakeDisk();
  });
  afterEach(() => vi.useRealTimers());

  it('numbers its requests from 1 and settles each reply by id', async () => {
    const worker = new FakeWorker(disk);
    const sent: unknown[] = [];
    const post = worker.postMessage.bind(worker);
    worker.postMessage = (m) => (sent.push(m), post(m));
    const connection = new WorkerConnection(worker);
    await connection.call('setMeta', ['k', 1]);
    expect(await connection.call('getMeta', ['k'])).toBe(1);
    expect(sent).toEqual([
      { id: 1, op: 'setMeta', args: ['k', 1] },
      { id: 2, op: 'getMeta', args: ['k'] },
    ]);
  });

  it('rejects with the worker error text unchanged', async () => {
    const connection = new WorkerConnection(new FakeWorker(disk));
    await expect(connection.send('fail', ['<script>x</script> "quoted"'])).rejects.toThrow('<script>x</script> "quoted"');
  });

  it('passes events to its handler and never settles a call with them', async () => {
    const worker = new FakeWorker(disk);
    const events: unknown[] = [];
    new WorkerConnection(worker, (event) => events.push(event));
    worker.emit({ event: 'links', workspaceId: 'w', seq: 1, id: 1 });
    expect(events).toEqual([{ event: 'links', workspaceId: 'w', seq: 1, id: 1 }]);
  });

  it('rejects every pending call with "database worker crashed" when the worker reports an error', async () => {
    vi.useFakeTimers();
    disk.delays.getMeta = 1000;
    const worker = new FakeWorker(disk);
    const connection = new WorkerConnection(worker);
    const calls = [connection.call('getMeta', ['a']), connection.call('getMeta', ['b'])];
    worker.crash();
    for (const call of calls) await expect(call).rejects.toThrow(WORKER_CRASHED);
  });

  it('rejects pending and later calls with BackendClosedError once closed, and terminates the worker', async () => {
    vi.useFakeTimers();
    disk.delays.getMeta = 1000;
    const worker = new FakeWorker(disk);
    const connection = new WorkerConnection(worker);
    const pending = connection.call('getMeta', ['a']);
    connection.close();
    await expect(pending).rejects.toBeInstanceOf(BackendClosedError);
    await expect(connection.call('getMeta', ['a'])).rejects.toThrow('database backend closed');
    expect(worker.terminated).toBe(true);
  });
});
