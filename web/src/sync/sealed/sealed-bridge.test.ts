import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { ENTRY_DELTA, ENTRY_SNAPSHOT, readEntryHeader, sealEntry } from '../e2ee-core';
import { COMPACT_BYTES } from './sealed-bridge';
import { outerParts, pushEntry } from './outer-doc';
import { entryCount, idle, makeDevice, ManualClock, newKey, Relay, text, type Device } from './testing/bridge-fixture';
import { holdWrite } from '../../documents/held-writes';
import { ORIGIN_SEALED } from '../../documents/origins';

const PLACE = { docKind: 'epage' as const, docId: 'p1' };

/** B writes only when asked, so that A alone compacts. */
async function twoDevices(options: { keyB?: boolean; bWrites?: boolean } = {}) {
  const relay = new Relay();
  relay.auto = true;
  const clock = new ManualClock();
  const key = await newKey();
  const a = makeDevice(relay, clock);
  const b = makeDevice(relay, clock, { writable: options.bWrites === true });
  a.keyring.keys.set(1, key);
  if (options.keyB !== false) b.keyring.keys.set(1, key);
  await Promise.all([a.bridge.ready, b.bridge.ready]);
  return { relay, clock, key, a, b };
}

async function type(device: Device, clock: ManualClock, words: string): Promise<void> {
  device.inner.getText('t').insert(text(device.inner).length, words);
  clock.advance(300);
  await idle(device.bridge);
}

/** Puts an entry into the outer document as another device would. */
function pushRemote(outer: Y.Doc, bytes: Uint8Array): void {
  const writer = new Y.Doc();
  Y.applyUpdate(writer, Y.encodeStateAsUpdate(outer));
  writer.transact(() => pushEntry(writer, bytes));
  Y.applyUpdate(outer, Y.encodeStateAsUpdate(writer, Y.encodeStateVector(outer)), 'remote');
}

function updateOf(words: string, clientID?: number): Uint8Array {
  const doc = new Y.Doc();
  // A fixed client id keeps the encoded size steady from one call to the next.
  if (clientID !== undefined) doc.clientID = clientID;
  doc.getText('t').insert(0, words);
  return Y.encodeStateAsUpdate(doc);
}

const kinds = (doc: Y.Doc) => outerParts(doc).entries.toArray().map((bytes) => { try { return readEntryHeader(bytes).kind; } catch { return -1; } });

describe('the sealed bridge between two devices', () => {
  it('converges while the outer document holds no plaintext', async () => {
    const { clock, a, b } = await twoDevices({ bWrites: true });
    await type(a, clock, 'plain-marker-alpha');
    await idle(b.bridge);
    await type(b, clock, ' plain-marker-beta');
    await idle(a.bridge, b.bridge);
    expect(text(a.inner)).toBe('plain-marker-alpha plain-marker-beta');
    expect(text(b.inner)).toBe(text(a.inner));
    const outerBytes = new TextDecoder('latin1').decode(Y.encodeStateAsUpdate(a.outer));
    expect(outerBytes).not.toContain('plain-marker');
    expect(outerParts(a.outer).header.get('v')).toBe(1);
  });

  it("makes a write held back from the plain document before another device's entry is applied to it", async () => {
    const { clock, a, b } = await twoDevices();
    const seen: string[] = [];
    holdWrite(b.inner, () => seen.push(text(b.inner)));
    await type(a, clock, 'remote');
    await idle(b.bridge);
    expect(seen).toEqual(['']);
    expect(text(b.inner)).toBe('remote');
  });

  it.each([
    ['two edits within 300 ms', 299, 1],
    ['two edits 300 ms apart', 300, 2],
  ])('%s make %i entries', async (_label, gap, entries) => {
    const { clock, a } = await twoDevices();
    a.inner.getText('t').insert(0, 'one');
    clock.advance(gap);
    await idle(a.bridge);
    a.inner.getText('t').insert(3, 'two');
    clock.advance(300);
    await idle(a.bridge);
    expect(entryCount(a.outer)).toBe(entries);
  });

  it.each([
    [100, 100],
    [101, 1],
  ])('%i entries leave %i in the outer document', async (writes, left) => {
    const { clock, a, b } = await twoDevices();
    for (let i = 0; i < writes; i++) await type(a, clock, 'x');
    await idle(a.bridge, b.bridge);
    expect(entryCount(a.outer)).toBe(left);
    if (left === 1) expect(kinds(a.outer)).toEqual([ENTRY_SNAPSHOT]);
    expect(text(b.inner)).toBe('x'.repeat(writes));
  });

  it.each([
    [COMPACT_BYTES, 2],
    [COMPACT_BYTES + 1, 1],
  ])('entries of %i bytes after a snapshot leave %i entries', async (bytes, left) => {
    const { a, key } = await twoDevices();
    pushRemote(a.outer, await sealEntry(key, { ...PLACE, kind: ENTRY_SNAPSHOT, epoch: 1 }, updateOf('start', 2)));
    // A delta whose sealed form has exactly the wanted size.
    let length = bytes - 60;
    let entry = await sealEntry(key, { ...PLACE, kind: ENTRY_DELTA, epoch: 1 }, updateOf('y'.repeat(length), 1));
    while (entry.length < bytes) entry = await sealEntry(key, { ...PLACE, kind: ENTRY_DELTA, epoch: 1 }, updateOf('y'.repeat(++length), 1));
    expect(entry.length).toBe(bytes);
    pushRemote(a.outer, entry);
    await idle(a.bridge);
    expect(entryCount(a.outer)).toBe(left);
    expect(text(a.inner)).toContain('start');
  });

  it('applies an entry of a key that arrives later, at once and after a restart', async () => {
    const { clock, a, b } = await twoDevices({ keyB: false });
    await type(a, clock, 'later');
    await idle(b.bridge);
    expect(await b.bridge.settle()).toEqual({ waiting: 1, unreadable: 0 });
    b.keyring.keys.set(1, a.keyring.keys.get(1)!);
    b.bridge.retry();
    await idle(b.bridge);
    expect(text(b.inner)).toBe('later');

    // The same after a restart: the waiting entry held `applied` back.
    const c = makeDevice(new Relay(), clock, { start: false });
    Y.applyUpdate(c.outer, Y.encodeStateAsUpdate(a.outer));
    await c.restart().ready;
    expect(text(c.inner)).toBe('');
    c.bridge.destroy();
    c.keyring.keys.set(1, a.keyring.keys.get(1)!);
    await c.restart().ready;
    expect(text(c.inner)).toBe('later');
  });

  it('keeps entries it cannot read through compactions and restarts, and applies the rest', async () => {
    const { clock, a, key } = await twoDevices();
    const tampered = await sealEntry(key, { ...PLACE, kind: ENTRY_DELTA, epoch: 1 }, updateOf('tampered'));
    tampered[tampered.length - 1] ^= 1;
    const version2 = (await sealEntry(key, { ...PLACE, kind: ENTRY_DELTA, epoch: 1 }, updateOf('future'))).slice();
    version2[0] = 2;
    const notAnUpdate = await sealEntry(key, { ...PLACE, kind: ENTRY_DELTA, epoch: 1 }, new TextEncoder().encode('not an update'));
    for (const bad of [tampered, version2, notAnUpdate]) pushRemote(a.outer, bad);
    pushRemote(a.outer, await sealEntry(key, { ...PLACE, kind: ENTRY_DELTA, epoch: 1 }, updateOf('good')));
    await idle(a.bridge);
    expect(text(a.inner)).toBe('good');
    expect(await a.bridge.settle()).toEqual({ waiting: 0, unreadable: 3 });

    const bad = () => outerParts(a.outer).entries.toArray().filter((bytes) => [tampered, version2, notAnUpdate].some((one) => one.length === bytes.length && one.every((v, i) => v === bytes[i])));
    const snapshots = () => outerParts(a.outer).entries.toArray().filter((bytes) => bytes[0] === 1 && bytes[1] === ENTRY_SNAPSHOT);
    for (let i = 0; i < 101; i++) await type(a, clock, '.');
    expect(snapshots()).toHaveLength(1);
    expect(bad()).toHaveLength(3);
    const firstSnapshot = snapshots()[0];

    a.restart();
    await a.bridge.ready;
    for (let i = 0; i < 101; i++) await type(a, clock, '!');
    expect(snapshots()).toHaveLength(1);
    expect(snapshots()[0]).not.toEqual(firstSnapshot);
    expect(bad()).toHaveLength(3);
    expect(await a.bridge.settle()).toEqual({ waiting: 0, unreadable: 3 });
    expect(text(a.inner)).toBe('good' + '.'.repeat(101) + '!'.repeat(101));
  });

  it('applies only new entries to a reopened document', async () => {
    const { clock, a, b } = await twoDevices();
    await type(a, clock, 'first');
    await idle(b.bridge);
    b.bridge.destroy();
    await type(a, clock, ' second');
    const applied: Uint8Array[] = [];
    b.inner.on('update', (update: Uint8Array, origin: unknown) => origin === ORIGIN_SEALED && applied.push(update));
    await b.restart().ready;
    await idle(b.bridge);
    expect(text(b.inner)).toBe('first second');
    expect(applied).toHaveLength(1);
  });

  it('catches up on content sealed without a key once one comes', async () => {
    const relay = new Relay();
    relay.auto = true;
    const clock = new ManualClock();
    const inner = new Y.Doc();
    inner.getText('t').insert(0, 'written before');
    const a = makeDevice(relay, clock, { inner });
    await a.bridge.ready;
    expect(entryCount(a.outer)).toBe(0);
    a.keyring.keys.set(1, await newKey());
    a.bridge.retry();
    await idle(a.bridge);
    expect(entryCount(a.outer)).toBe(1);
    const b = makeDevice(relay, clock);
    b.keyring.keys.set(1, a.keyring.keys.get(1)!);
    await b.bridge.ready;
    expect(text(b.inner)).toBe('written before');
  });

  it('keeps two tabs writing one outer document apart', async () => {
    const relay = new Relay();
    relay.auto = true;
    const clock = new ManualClock();
    const key = await newKey();
    // Two tabs: their inner documents share edits as "remote-tab", their outer documents share them too.
    const one = makeDevice(relay, clock);
    const two = makeDevice(relay, clock);
    const forward = (from: Y.Doc, to: Y.Doc) => from.on('update', (update: Uint8Array, origin: unknown) => origin !== 'remote-tab' && Y.applyUpdate(to, update, 'remote-tab'));
    forward(one.inner, two.inner);
    forward(two.inner, one.inner);
    for (const tab of [one, two]) tab.keyring.keys.set(1, key);
    await Promise.all([one.bridge.ready, two.bridge.ready]);
    one.inner.getText('t').insert(0, 'A');
    two.inner.getText('t').insert(0, 'B');
    clock.advance(300);
    await idle(one.bridge, two.bridge);
    expect(entryCount(one.outer)).toBe(2);
    const other = makeDevice(relay, clock);
    other.keyring.keys.set(1, key);
    await other.bridge.ready;
    expect(text(other.inner)).toBe(text(one.inner));
    expect(text(other.inner).split('').sort().join('')).toBe('AB');
  });
});

/**
 * What a device's local store holds of its two documents. The meta store writes at once, the documents only when
 * `write` runs: when the bridge asks (`persist`), or when the test plays the document manager's own later write.
 */
class Disk {
  inner = Y.encodeStateAsUpdate(new Y.Doc());
  outer = Y.encodeStateAsUpdate(new Y.Doc());
  constructor(private readonly device: () => Device | undefined) {}
  write(): void {
    const device = this.device();
    if (!device) return;
    this.inner = Y.encodeStateAsUpdate(device.inner);
    this.outer = Y.encodeStateAsUpdate(device.outer);
  }
}

function docOf(update: Uint8Array): Y.Doc {
  const doc = new Y.Doc();
  Y.applyUpdate(doc, update);
  return doc;
}

/** A device whose documents reach its disk only through `disk.write`. */
function storedDevice(relay: Relay, clock: ManualClock): { device: Device; disk: Disk } {
  let device: Device | undefined;
  const disk = new Disk(() => device);
  device = makeDevice(relay, clock, { persist: async () => (disk.write(), true) });
  return { device, disk };
}

/** The device is killed: what it had not stored or sent is gone, and it starts again from its disk and meta. */
function crashAndRestart(relay: Relay, clock: ManualClock, device: Device, disk: Disk): Device {
  device.bridge.destroy();
  relay.leave(device.outer);
  const revived = makeDevice(relay, clock, { inner: docOf(disk.inner), outer: docOf(disk.outer), start: false });
  revived.meta = device.meta;
  revived.keyring = device.keyring;
  revived.restart();
  return revived;
}

describe('the sealed bridge across a crash', () => {
  it('still sends an edit sealed just before the device died', async () => {
    const relay = new Relay();
    const clock = new ManualClock();
    const key = await newKey();
    const { device: a, disk } = storedDevice(relay, clock);
    const b = makeDevice(relay, clock, { writable: false });
    for (const device of [a, b]) device.keyring.keys.set(1, key);
    await Promise.all([a.bridge.ready, b.bridge.ready]);
    await type(a, clock, 'kept');
    relay.deliver();
    await idle(b.bridge);
    // The edit's own write lands first; then it is sealed, and the device dies before it sends anything.
    a.inner.getText('t').insert(4, ' and sealed');
    disk.inner = Y.encodeStateAsUpdate(a.inner);
    clock.advance(300);
    await idle(a.bridge);
    const revived = crashAndRestart(relay, clock, a, disk);
    await revived.bridge.ready;
    await idle(revived.bridge);
    relay.deliver();
    await idle(b.bridge);
    expect(text(b.inner)).toBe('kept and sealed');
  });

  it('applies again an entry applied just before the device died', async () => {
    const relay = new Relay();
    relay.auto = true;
    const clock = new ManualClock();
    const key = await newKey();
    const a = makeDevice(relay, clock);
    const { device: b, disk } = storedDevice(relay, clock);
    for (const device of [a, b]) device.keyring.keys.set(1, key);
    await Promise.all([a.bridge.ready, b.bridge.ready]);
    await type(a, clock, 'first');
    await idle(b.bridge);
    disk.write();
    await type(a, clock, ' second');
    await idle(b.bridge);
    const revived = crashAndRestart(relay, clock, b, disk);
    await revived.bridge.ready;
    await idle(revived.bridge);
    expect(text(revived.inner)).toBe('first second');
  });
});
