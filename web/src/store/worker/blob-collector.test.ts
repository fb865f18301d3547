import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { sha256Hex } from '../../model/blob-ref';
import { GRACE_CONFIRMED_MS, GRACE_UNCONFIRMED_MS, SCAN_STALE_MS } from './blob-collector';
import { DocStore } from './doc-store';
import { runMigrations } from './migrations';
import { openMemoryDatabase } from './sqlite';

const DAY = 86400000;

/** A store holding one blob and a page whose text is given; the clock is moved by the test. */
async function setup(pageText: (hash: string) => string) {
  const { handle } = await openMemoryDatabase();
  runMigrations(handle);
  let now = 1_000_000;
  const store = new DocStore(handle, () => now);
  const bytes = new TextEncoder().encode('an image');
  const hash = await sha256Hex(bytes);
  await store.putBlob(hash, 'image/png', bytes);
  const doc = new Y.Doc();
  const text = doc.getText('t');
  const write = (change: () => void) => {
    const before = Y.encodeStateVector(doc);
    change();
    store.appendUpdates('ws:w1:page:p1', [Y.encodeStateAsUpdate(doc, before)]);
  };
  write(() => text.insert(0, pageText(hash)));
  return {
    store,
    hash,
    text,
    write,
    advance: (ms: number) => (now += ms),
    stored: () => store.hasBlob(hash),
  };
}

describe('blob collection', () => {
  it('keeps a blob that a page refers to', async () => {
    const t = await setup((h) => `see blob:${h}`);
    expect(await t.store.blobGcScan()).toEqual({ status: 'ok', toCheck: [] });
    t.advance(GRACE_UNCONFIRMED_MS);
    await t.store.blobGcScan();
    expect(t.store.blobGcSweep({ confirmed: [] })).toMatchObject({ status: 'ok', deleted: 0 });
    expect(t.stored()).toBe(true);
  });

  it('keeps a blob that only a sealed reference names', async () => {
    const t = await setup((h) => `eblob:${h}`);
    expect(await t.store.blobGcScan()).toEqual({ status: 'ok', toCheck: [] });
  });

  it('marks a blob whose reference was deleted and removes it 30 days later', async () => {
    const t = await setup((h) => `blob:${h}`);
    await t.store.blobGcScan();
    t.write(() => t.text.delete(0, t.text.length));
    t.advance(1000);
    expect(await t.store.blobGcScan()).toEqual({ status: 'ok', toCheck: [{ hash: t.hash, ws: ['w1'] }] });
    expect(t.store.blobStats()).toMatchObject({ count: 1, unused: 1, unusedBytes: 8 });
    t.advance(GRACE_UNCONFIRMED_MS - 2000);
    await t.store.blobGcScan();
    expect(t.store.blobGcSweep({ confirmed: [] })).toEqual({ status: 'ok', deleted: 0, freedBytes: 0 });
    t.advance(2000);
    await t.store.blobGcScan();
    expect(t.store.blobGcSweep({ confirmed: [] })).toEqual({ status: 'ok', deleted: 1, freedBytes: 8 });
    expect(t.stored()).toBe(false);
  });

  it('removes a blob 7 days after the server confirmed it, or at once when asked to free space', async () => {
    const t = await setup(() => 'nothing');
    await t.store.blobGcScan();
    const since = t.store.blobStats().nextDeleteAt! - GRACE_UNCONFIRMED_MS;
    expect(t.store.blobGcSweep({ confirmed: [t.hash] })).toMatchObject({ deleted: 0 });
    expect(t.store.blobStats().nextDeleteAt).toBe(since + GRACE_CONFIRMED_MS);
    // confirmed blobs are not asked about again
    expect(await t.store.blobGcScan()).toEqual({ status: 'ok', toCheck: [] });
    expect(t.store.blobGcSweep({ confirmed: [], freeNow: true })).toMatchObject({ deleted: 1 });
    expect(t.stored()).toBe(false);
  });

  it('deletes a confirmed blob after 7 days without freeNow', async () => {
    const t = await setup(() => 'nothing');
    await t.store.blobGcScan();
    t.store.blobGcSweep({ confirmed: [t.hash] });
    t.advance(7 * DAY);
    await t.store.blobGcScan();
    expect(t.store.blobGcSweep({ confirmed: [] })).toMatchObject({ deleted: 1 });
  });

  it('keeps a blob that a page took up again between scan and sweep', async () => {
    const t = await setup(() => 'nothing');
    await t.store.blobGcScan();
    t.write(() => t.text.insert(0, `blob:${t.hash}`));
    expect(t.store.blobGcSweep({ confirmed: [t.hash], freeNow: true })).toMatchObject({ deleted: 0 });
    expect(t.stored()).toBe(true);
    expect(t.store.blobStats().unused).toBe(0);
  });

  it('never deletes a blob waiting in an upload queue', async () => {
    for (const [key, value] of [
      ['blob.pending:w1', (h: string) => [h]],
      ['blob.failed:w1', (h: string) => ({ [h]: { status: 413, at: 1, mime: 'image/png', size: 8 } })],
    ] as const) {
      const t = await setup(() => 'nothing');
      t.store.setMeta(key, value(t.hash));
      await t.store.blobGcScan();
      t.advance(GRACE_UNCONFIRMED_MS);
      await t.store.blobGcScan();
      expect(t.store.blobGcSweep({ confirmed: [t.hash], freeNow: true })).toMatchObject({ deleted: 0 });
      expect(t.stored()).toBe(true);
    }
  });

  it('keeps a confirmed blob that an edit not yet stored refers to, even when asked to free space', async () => {
    const t = await setup(() => 'nothing');
    await t.store.blobGcScan();
    expect(t.store.blobGcSweep({ confirmed: [t.hash], freeNow: true, keep: [t.hash] })).toMatchObject({ deleted: 0 });
    expect(t.stored()).toBe(true);
    t.advance(GRACE_UNCONFIRMED_MS);
    await t.store.blobGcScan();
    expect(t.store.blobGcSweep({ confirmed: [], keep: [t.hash] })).toMatchObject({ deleted: 0 });
    expect(t.stored()).toBe(true);
  });

  it('refuses a sweep without a scan or long after it', async () => {
    const t = await setup(() => 'nothing');
    expect(t.store.blobGcSweep({ confirmed: [] })).toEqual({ status: 'stale' });
    await t.store.blobGcScan();
    t.advance(SCAN_STALE_MS);
    expect(t.store.blobGcSweep({ confirmed: [t.hash], freeNow: true })).toEqual({ status: 'stale' });
    expect(t.stored()).toBe(true);
  });

  it('fails a scan over an unreadable document and leaves the marks alone', async () => {
    const t = await setup(() => 'nothing');
    await t.store.blobGcScan();
    const marks = t.store.getMeta('blob.gc.marks');
    t.store.compactDoc('ws:w1:page:bad', new Uint8Array([200, 1, 2]), 1);
    t.store.appendUpdates('ws:w1:page:bad', [new Uint8Array([255, 255, 255])]);
    expect(await t.store.blobGcScan()).toEqual({ status: 'failed' });
    expect(t.store.getMeta('blob.gc.marks')).toEqual(marks);
    expect(t.store.blobGcSweep({ confirmed: [], freeNow: true })).toEqual({ status: 'stale' });
  });

  it('clears the mark of a blob that is stored again', async () => {
    const t = await setup(() => 'nothing');
    await t.store.blobGcScan();
    expect(t.store.blobStats().unused).toBe(1);
    await t.store.putBlob(t.hash, 'image/png', new TextEncoder().encode('an image'));
    expect(t.store.blobStats()).toMatchObject({ unused: 0, nextDeleteAt: null });
  });

  it('answers one scan to calls made while it runs', async () => {
    const t = await setup(() => 'nothing');
    const [a, b] = [t.store.blobGcScan(), t.store.blobGcScan()];
    expect(a).toBe(b);
    await a;
  });

  it('refuses a sweep argument that is not a list', async () => {
    const t = await setup(() => 'nothing');
    expect(() => t.store.blobGcSweep({ confirmed: 'x' as unknown as string[] })).toThrow(
      'confirmed must be a list of blob hashes',
    );
  });
});
