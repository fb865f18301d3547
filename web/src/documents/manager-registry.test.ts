import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { createDocManager, type DocManager } from './doc-manager';
import {
  acquireDocManager,
  keepFailedWrite,
  parkDocManager,
  releaseDocManager,
  retryFailedWrites,
  takeDocManager,
  takeFailedWrites,
  type ManagerOptions,
} from './manager-registry';
import { FakeStore } from './testing/fake-store';

const PAGE = 'ws:w1:page:p1';

function fakeManager(): DocManager {
  return { destroy: vi.fn() } as unknown as DocManager;
}

const created: DocManager[] = [];
const acquired: [string, DocManager][] = [];

function create(options: ManagerOptions): DocManager {
  const manager = createDocManager({ ...options, createChannel: () => null, lifecycle: false });
  created.push(manager);
  return manager;
}

function acquire(store: FakeStore, workspaceId = 'w1'): DocManager {
  const manager = acquireDocManager(store, workspaceId, create);
  acquired.push([workspaceId, manager]);
  return manager;
}

function release(workspaceId: string, manager: DocManager): void {
  acquired.splice(acquired.findIndex((entry) => entry[1] === manager), 1);
  releaseDocManager(workspaceId, manager);
}

function update(value: string): Uint8Array {
  const doc = new Y.Doc();
  doc.getText('t').insert(0, value);
  return Y.encodeStateAsUpdate(doc);
}

function text(doc: Y.Doc): string {
  return doc.getText('t').toString();
}

function textOf(update: Uint8Array | undefined): string {
  const doc = new Y.Doc();
  if (update) Y.applyUpdate(doc, update);
  return text(doc);
}

beforeEach(() => vi.useFakeTimers());

afterEach(async () => {
  // Leave nothing shared, parked or kept for the next test.
  for (const [workspaceId, manager] of acquired.splice(0)) releaseDocManager(workspaceId, manager);
  for (const workspaceId of ['w1', 'w2']) takeDocManager(workspaceId)?.destroy();
  created.splice(0).forEach((manager) => manager.destroy());
  await vi.runAllTimersAsync();
  await retryFailedWrites();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('manager hand-off', () => {
  it('gives the parked manager to the next taker once', () => {
    const manager = fakeManager();
    parkDocManager('w1', manager);
    expect(takeDocManager('w1')).toBe(manager);
    expect(takeDocManager('w1')).toBeUndefined();
    vi.advanceTimersByTime(20000);
    expect(manager.destroy).not.toHaveBeenCalled();
  });

  it('destroys a manager nobody takes within 10000 ms', () => {
    const manager = fakeManager();
    parkDocManager('w1', manager);
    vi.advanceTimersByTime(9999);
    expect(manager.destroy).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(manager.destroy).toHaveBeenCalledOnce();
    expect(takeDocManager('w1')).toBeUndefined();
  });

  it('destroys the manager parked before for the same workspace, unless it is the same one', () => {
    const first = fakeManager();
    const second = fakeManager();
    parkDocManager('w1', first, 500);
    parkDocManager('w1', first, 500);
    expect(first.destroy).not.toHaveBeenCalled();
    parkDocManager('w1', second, 500);
    expect(first.destroy).toHaveBeenCalledOnce();
    expect(takeDocManager('w1')).toBe(second);
  });
});

describe('a manager’s lifetime', () => {
  it('shares one manager among the screens of a workspace and parks it when the last one lets go', async () => {
    const store = new FakeStore();
    const first = acquire(store);
    const second = acquire(store);
    expect(second).toBe(first);
    expect(acquire(store, 'w2')).not.toBe(first);
    await first.openIndex();

    release('w1', first);
    expect(takeDocManager('w1')).toBeUndefined();
    release('w1', second);
    const parked = takeDocManager('w1');
    expect(parked).toBe(first);
    expect(first.loadedDocs()).toEqual(['ws:w1:index']);
  });

  it('hands the parked manager to the next screen, and a new one after the park ran out', async () => {
    const store = new FakeStore();
    const first = acquire(store);
    await first.openIndex();
    release('w1', first);
    vi.advanceTimersByTime(9999);
    const again = acquire(store);
    expect(again).toBe(first);
    expect(again.loadedDocs()).toEqual(['ws:w1:index']);

    release('w1', again);
    vi.advanceTimersByTime(10000);
    await expect(first.openIndex()).rejects.toThrow('DocManager is destroyed');
    const fresh = acquire(store);
    expect(fresh).not.toBe(first);
    expect(fresh.loadedDocs()).toEqual([]);
  });

  it('starts a screen on the manager the start resolution parked', () => {
    const started = fakeManager();
    parkDocManager('w1', started);
    expect(acquire(new FakeStore())).toBe(started);
    expect(created).toEqual([]);
  });

  it('ignores the release of a manager that is not the shared one', () => {
    const store = new FakeStore();
    const shared = acquire(store);
    releaseDocManager('w1', fakeManager());
    releaseDocManager('w2', shared);
    expect(takeDocManager('w1')).toBeUndefined();
    expect(acquire(store)).toBe(shared);
  });

  it('keeps the edits a destroyed manager could not store, for the next manager of the workspace', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const store = new FakeStore();
    const first = acquire(store);
    const page = await first.openPage('p1');
    page.doc.getText('t').insert(0, 'kept');
    page.release();
    store.failAppends = Infinity;
    release('w1', first);
    await vi.advanceTimersByTimeAsync(10000);
    expect(store.docs.get(PAGE)).toBeUndefined();

    store.failAppends = 0;
    const second = acquire(store);
    expect(second).not.toBe(first);
    await vi.advanceTimersByTimeAsync(200);
    expect(text(store.stored(PAGE))).toBe('kept');
  });
});

describe('kept writes', () => {
  it('gives back one merged update per document, once, and only to its own store and workspace', () => {
    const store = new FakeStore();
    const other = new FakeStore();
    keepFailedWrite(store, 'w1', PAGE, update('a'));
    keepFailedWrite(store, 'w1', PAGE, update('b'));
    keepFailedWrite(store, 'w2', 'ws:w2:page:p1', update('c'));
    expect(takeFailedWrites(other, 'w1').size).toBe(0);

    const taken = takeFailedWrites(store, 'w1');
    expect([...taken.keys()]).toEqual([PAGE]);
    expect(textOf(taken.get(PAGE)).split('').sort().join('')).toBe('ab');
    expect(takeFailedWrites(store, 'w1').size).toBe(0);
    expect(textOf(takeFailedWrites(store, 'w2').get('ws:w2:page:p1'))).toBe('c');
  });

  it('are written once more by the retry, and those that fail again stay kept', async () => {
    const store = new FakeStore();
    keepFailedWrite(store, 'w1', PAGE, update('a'));
    store.failAppends = 1;
    await expect(retryFailedWrites()).resolves.toBe(false);
    expect(store.docs.get(PAGE)).toBeUndefined();
    await expect(retryFailedWrites()).resolves.toBe(true);
    expect(text(store.stored(PAGE))).toBe('a');
    await expect(retryFailedWrites()).resolves.toBe(true);
    expect(store.appends).toHaveLength(2);
  });
});
