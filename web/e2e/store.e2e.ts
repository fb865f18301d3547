import { afterEach, beforeEach, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { harnessModule, openBrowser, openHarness, type Session } from './support/browser';
import { SCHEMA_VERSION } from '../src/store/worker/migrations';

// The harness module web/e2e/harness/modules/store.ts runs in the page; these helpers call it.
const h = harnessModule('store');

const PAGE = 'ws:w1:page:p1';

/**
 * Starts a worker and opens the store. A pool still held by a worker that was just terminated (a reload) fails the
 * install for a moment; the owner tab then starts a new worker, and so does this helper, until it opens.
 */
async function openStore(page: Page, init: object = {}): Promise<number> {
  const deadline = Date.now() + 20000;
  for (;;) {
    const key = (await h(page, 'startWorker')) as number;
    const result = (await h(page, 'call', key, 'init', [init])) as { ok: boolean; reason?: string };
    if (result.ok) return key;
    await h(page, 'stopWorker', key);
    if (result.reason !== 'install-failed' || Date.now() > deadline) throw new Error(JSON.stringify(result));
  }
}

let session: Session;
beforeEach(async () => {
  session = await openBrowser();
});
afterEach(() => session.close());

describe('the data worker in Chromium over OPFS', () => {
  it('opens the store in the pool and writes one store id marker', async () => {
    const page = await openHarness(session.context, inject('harnessUrl'));
    const key = await openStore(page);
    expect(await h(page, 'call', key, 'getMeta', ['schema_version'])).toBe(SCHEMA_VERSION);
    const names = (await h(page, 'opfsNames')) as string[];
    expect(names).toEqual(expect.arrayContaining(['.quillbranch-sahpool', '.quillbranch-store-id']));
    expect(names.filter((n) => n.startsWith('.qb-probe-'))).toEqual([]);
    const marker = (await h(page, 'opfsReadText', '.quillbranch-store-id')) as string;
    expect(marker).toMatch(/^[0-9a-f]{32}$/);
    expect(await h(page, 'call', key, 'probe', [{}])).toEqual({ ok: true, storeId: marker });
  });

  it('keeps documents, meta and blobs across a reload', async () => {
    const page = await openHarness(session.context, inject('harnessUrl'));
    let key = await openStore(page);
    const storeId = ((await h(page, 'call', key, 'probe', [{}])) as { storeId: string }).storeId;
    await h(page, 'appendText', key, PAGE, 'survives');
    await h(page, 'call', key, 'setMeta', ['last_workspace', 'w1']);
    const hash = await h(page, 'putTextBlob', key, 'a file', 'text/markdown');
    await page.reload();
    await page.waitForSelector('body[data-ready="1"]', { state: 'attached' });
    key = await openStore(page, { storeId });
    expect(await h(page, 'loadText', key, PAGE)).toBe('survives');
    expect(await h(page, 'call', key, 'getMeta', ['last_workspace'])).toBe('w1');
    expect(await h(page, 'call', key, 'listDocs', ['ws:w1:'])).toEqual([PAGE]);
    expect(await h(page, 'getTextBlob', key, hash)).toEqual({ mime: 'text/markdown', text: 'a file' });
  });

  it('answers "evicted" once the marker is deleted, and refuses later appends with the eviction text', async () => {
    const page = await openHarness(session.context, inject('harnessUrl'));
    const first = await openStore(page);
    const storeId = ((await h(page, 'call', first, 'probe', [{}])) as { storeId: string }).storeId;
    await h(page, 'stopWorker', first);
    const key = await openStore(page, { storeId });
    await h(page, 'appendText', key, PAGE, 'kept ');
    expect(await h(page, 'call', key, 'check')).toBe('ok');
    await h(page, 'opfsRemove', '.quillbranch-store-id');
    expect(await h(page, 'call', key, 'check')).toBe('evicted');
    const update = await page.evaluate(async () => {
      const u = await (window as any).harness.store.textUpdate('lost?');
      return Array.from(u as Uint8Array);
    });
    expect(
      await page.evaluate(
        ([key, name, bytes]) => (window as any).harness.store.attempt(key, 'appendUpdates', [name, [new Uint8Array(bytes as number[])]]),
        [key, PAGE, update] as const,
      ),
    ).toEqual({ error: "The browser deleted this site's storage" });
    // this worker still shows the edit it could not store
    const text = (await h(page, 'loadText', key, PAGE)) as string;
    expect(text).toContain('kept ');
    expect(text).toContain('lost?');
    expect(text).toHaveLength('kept lost?'.length);
    // a new worker that expects this store learns the same
    await h(page, 'stopWorker', key);
    const next = (await h(page, 'startWorker')) as number;
    expect(await h(page, 'call', next, 'init', [{ storeId }])).toEqual({
      ok: false,
      reason: 'evicted',
      error: "The browser deleted this site's storage",
    });
  });

  it('answers "evicted" after the browser clears the site\'s file system under an open store', async () => {
    const page = await openHarness(session.context, inject('harnessUrl'));
    const key = await openStore(page);
    await h(page, 'appendText', key, PAGE, 'before');
    const cdp = await session.context.newCDPSession(page);
    await cdp.send('Storage.clearDataForOrigin', { origin: inject('harnessUrl'), storageTypes: 'file_systems' });
    expect(await h(page, 'opfsNames')).toEqual([]);
    expect(await h(page, 'call', key, 'check')).toBe('evicted');
    const appended = await page.evaluate(
      async ([key, name]) => {
        const store = (window as any).harness.store;
        return store.attempt(key, 'appendUpdates', [name, [await store.textUpdate('after')]]);
      },
      [key, PAGE] as const,
    );
    expect(appended).toEqual({ error: "The browser deleted this site's storage" });
  });

  it('creates one store id when two pages probe at once', async () => {
    const url = inject('harnessUrl');
    const pages = await Promise.all([openHarness(session.context, url), openHarness(session.context, url), openHarness(session.context, url)]);
    const keys = await Promise.all(pages.map((p) => h(p, 'startWorker')));
    const results = (await Promise.all(pages.map((p, i) => h(p, 'call', keys[i], 'probe', [{}])))) as { storeId: string }[];
    const ids = new Set(results.map((r) => r.storeId));
    expect(ids.size).toBe(1);
    expect((await h(pages[0], 'opfsReadText', '.quillbranch-store-id')) as string).toBe([...ids][0]);
  });

  it('reports a missing file system as "no-opfs" and stays closed', async () => {
    const page = await openHarness(session.context, inject('harnessUrl'));
    const key = (await h(page, 'startWorker')) as number;
    const result = (await h(page, 'call', key, 'init', [{ noopfs: true }])) as { ok: boolean; reason: string; error: string };
    expect(result).toMatchObject({ ok: false, reason: 'no-opfs' });
    expect(result.error).toMatch(/^NotSupportedError: /);
    expect(await h(page, 'attempt', key, 'getMeta', ['schema_version'])).toEqual({ error: 'database is not open' });
  });

  it('fails init as "install-failed" while the marker is empty, and check answers "transient"', async () => {
    const page = await openHarness(session.context, inject('harnessUrl'));
    const key = await openStore(page);
    const storeId = ((await h(page, 'call', key, 'probe', [{}])) as { storeId: string }).storeId;
    await page.evaluate(async () => {
      const root = await navigator.storage.getDirectory();
      const file = await root.getFileHandle('.quillbranch-store-id');
      const writable = await file.createWritable();
      await writable.write('  ');
      await writable.close();
    });
    await h(page, 'call', key, 'init', [{ storeId }]);
    expect(await h(page, 'call', key, 'check')).toBe('ok');
    await h(page, 'stopWorker', key);
    const next = (await h(page, 'startWorker')) as number;
    expect(await h(page, 'call', next, 'init', [{ storeId }])).toEqual({
      ok: false,
      reason: 'install-failed',
      error: 'could not verify the store id yet',
    });
    expect(await h(page, 'call', next, 'check')).toBe('transient');
  });

  it('answers malformed requests, unknown operations and oversized blobs with clear errors and writes nothing', async () => {
    const page = await openHarness(session.context, inject('harnessUrl'));
    const key = await openStore(page);
    expect(await h(page, 'postRaw', key, { op: 'getMeta' })).toEqual({
      id: 0,
      error: 'Malformed request: expected {id: number, op: text, args: list}',
    });
    expect(await h(page, 'postRaw', key, 'DROP TABLE meta')).toMatchObject({ error: /^Malformed request/ });
    for (const op of ['constructor', '__proto__', 'db', 'compact']) {
      expect(await h(page, 'attempt', key, op, [])).toEqual({ error: `Unknown operation: ${op}` });
    }
    const big = await page.evaluate(
      (key) => (window as any).harness.store.attempt(key, 'putBlob', ['a'.repeat(64), 'image/png', new Uint8Array(60000000)]),
      key,
    );
    expect(big).toEqual({ error: 'File is too large (57.2 MB). The limit is 50 MB.' });
    const wrongHash = await page.evaluate(
      (key) => (window as any).harness.store.attempt(key, 'putBlob', ['b'.repeat(64), 'image/png', new Uint8Array([1, 2])]),
      key,
    );
    expect(wrongHash).toEqual({ error: 'blob hash does not match its content' });
    expect(await h(page, 'call', key, 'blobStats')).toMatchObject({ count: 0 });
    expect(await h(page, 'call', key, 'listDocs', [''])).toEqual([]);
  });

  it('hands the loaded bytes to the page and answers the search and mirror operations', async () => {
    const page = await openHarness(session.context, inject('harnessUrl'));
    const key = await openStore(page);
    await h(page, 'appendText', key, PAGE, 'one');
    expect(await h(page, 'loadText', key, PAGE)).toBe('one');
    expect(await h(page, 'loadText', key, PAGE)).toBe('one');
    expect(await h(page, 'call', key, 'indexStartAndWait', [])).toBeUndefined();
    // the append left a page notice waiting; a flush runs it at once
    expect(await h(page, 'call', key, 'indexFlush', [])).toBeUndefined();
    expect(await h(page, 'call', key, 'searchStats', [])).toEqual({ pages: 0, pending: false });
    expect(await h(page, 'call', key, 'search', ['w1', 'one', { limit: 5 }])).toEqual([]);
    expect(await h(page, 'call', key, 'flushMirror', [])).toBe(true);
    expect(await h(page, 'call', key, 'mirrorStatus', [])).toEqual({ state: 'off', error: null, problem: null, saveError: false });
  });
});
