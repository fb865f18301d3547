import { describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { createSealedDocs, flushSealedBridges, type SealedDocsSource } from './sealed-docs';
import { entryCount, FakeKeyring, idle, MemoryMeta, newKey, text } from './testing/bridge-fixture';

function source() {
  const opens = new Set<(name: string, doc: Y.Doc) => void>();
  const unloads = new Set<(name: string, doc: Y.Doc) => void>();
  return {
    onOpen: (listener: (name: string, doc: Y.Doc) => void) => (opens.add(listener), () => opens.delete(listener)),
    onUnload: (listener: (name: string, doc: Y.Doc) => void) => (unloads.add(listener), () => unloads.delete(listener)),
    emit: (name: string, doc = new Y.Doc()) => (opens.forEach((listener) => listener(name, doc)), doc),
    unload: (name: string, doc: Y.Doc) => unloads.forEach((listener) => listener(name, doc)),
  };
}

const PAGE = 'ws:w1:page:p1';

function encrypt(index: Y.Doc, id: string, on: boolean) {
  let node = index.getMap('nodes').get(id) as Y.Map<unknown> | undefined;
  if (!node) index.getMap('nodes').set(id, (node = new Y.Map()));
  if (on) node.set('encrypted', true);
  else node.delete('encrypted');
}

describe('the sealed-document modes', () => {
  it('follows the index\'s encrypted flag of an open page, telling each change once', () => {
    const docs = source();
    const sealed = createSealedDocs(docs);
    const changes: [string, boolean][] = [];
    sealed.onModeChange((name, on) => changes.push([name, on]));
    const index = docs.emit('ws:w1:index');
    docs.emit(PAGE);
    encrypt(index, 'p1', true);
    encrypt(index, 'p1', true);
    expect(sealed.isSealed(PAGE)).toBe(true);
    encrypt(index, 'p1', false);
    expect(changes).toEqual([[PAGE, true], [PAGE, false]]);
  });

  it.each([
    ['the index document', 'ws:w1:index'],
    ['a user document', 'ws:w1:user:u1'],
    ['a sealed outer document', 'ws:w1:epage:p1'],
  ])('never seals %s', (_label, name) => {
    const sealed = createSealedDocs(source());
    sealed.markSealed(name);
    expect(sealed.isSealed(name)).toBe(false);
  });

  it('keeps a document the server sealed sealed until it is forced plain', () => {
    const docs = source();
    const sealed = createSealedDocs(docs);
    const changes: [string, boolean][] = [];
    sealed.onModeChange((name, on) => changes.push([name, on]));
    docs.emit(PAGE);
    sealed.markSealed(PAGE);
    sealed.setPlain(PAGE, true);
    expect(sealed.isSealed(PAGE)).toBe(false);
    // Lifting the force does not bring the server's mark back: forcing plain dropped it.
    sealed.setPlain(PAGE, false);
    expect(sealed.isSealed(PAGE)).toBe(false);
    expect(changes).toEqual([[PAGE, true], [PAGE, false]]);
  });

  it('forgets an unloaded index and says nothing after destroy', () => {
    const docs = source();
    const sealed = createSealedDocs(docs);
    const index = docs.emit('ws:w1:index');
    encrypt(index, 'p1', true);
    docs.unload('ws:w1:index', index);
    expect(sealed.isSealed(PAGE)).toBe(false);
    const changes: unknown[] = [];
    sealed.onModeChange((...change) => changes.push(change));
    sealed.destroy();
    docs.emit(PAGE);
    sealed.markSealed(PAGE);
    expect(changes).toEqual([]);
  });
});

/** A document source that opens documents too, as the document manager does. */
function manager() {
  const base = source();
  const docs = new Map<string, Y.Doc>();
  const opens: string[] = [];
  const open: SealedDocsSource['open'] = async (name) => {
    opens.push(name);
    let doc = docs.get(name);
    if (!doc) docs.set(name, (doc = new Y.Doc()));
    base.emit(name, doc);
    return { name, doc, release: () => undefined };
  };
  return { ...base, open, docs, opens };
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('the sealed-document manager\'s bridges', () => {
  async function setUp(locked: boolean) {
    const docs = manager();
    const keyring = new FakeKeyring();
    const key = await newKey();
    if (!locked) keyring.keys.set(1, key);
    const sealed = createSealedDocs(docs, { keyring, store: new MemoryMeta(), isLocked: async () => locked, whenSynced: async () => true });
    const index = docs.emit('ws:w1:index');
    encrypt(index, 'p1', true);
    await tick();
    return { docs, keyring, key, sealed, index };
  }

  it('starts no bridge while locked, and one when the keys come', async () => {
    const { docs, keyring, key, sealed } = await setUp(true);
    const inner = (await docs.open(PAGE)).doc;
    await tick();
    expect(sealed.bridgeFor(PAGE)).toBeNull();
    expect(docs.opens).not.toContain('ws:w1:epage:p1');
    keyring.give(1, key);
    await sealed.whenReady(PAGE);
    expect(sealed.bridgeFor(PAGE)).not.toBeNull();
    inner.getText('t').insert(0, 'after unlock');
    await flushSealedBridges();
    expect(entryCount(docs.docs.get('ws:w1:epage:p1')!)).toBe(1);
  });

  it('destroys bridges on a lock without sealing their batch', async () => {
    const { docs, keyring, sealed } = await setUp(false);
    const inner = (await docs.open(PAGE)).doc;
    await sealed.whenReady(PAGE);
    const bridge = sealed.bridgeFor(PAGE)!;
    inner.getText('t').insert(0, 'pending');
    keyring.emit('locked');
    await bridge.flush();
    expect(sealed.bridgeFor(PAGE)).toBeNull();
    expect(entryCount(docs.docs.get('ws:w1:epage:p1')!)).toBe(0);
  });

  it('seals what a page held when it turns encrypted, and closes the bridge, sealing its batch, when it turns plain', async () => {
    const { docs, sealed, index } = await setUp(false);
    encrypt(index, 'p2', false);
    const name = 'ws:w1:page:p2';
    const inner = (await docs.open(name)).doc;
    inner.getText('t').insert(0, 'was plain');
    const changes: [string, boolean][] = [];
    sealed.onModeChange((...change) => changes.push(change));
    encrypt(index, 'p2', true);
    await sealed.whenReady(name);
    const outer = docs.docs.get('ws:w1:epage:p2')!;
    expect(entryCount(outer)).toBe(1);
    inner.getText('t').insert(0, 'more ');
    sealed.setPlain(name, true);
    expect(changes).toEqual([[name, true]]);
    // Closing seals the batch with a real cipher call, which may take more than a turn or two of the loop.
    await vi.waitFor(() => expect([changes, entryCount(outer)]).toEqual([[[name, true], [name, false]], 2]), { timeout: 10_000 });
  });

  it.each([
    ['stored', true, ['store ws:w1:page:p1', 'store ws:w1:epage:p1', 'meta']],
    ['not stored', false, ['store ws:w1:page:p1', 'store ws:w1:epage:p1']],
  ])('writes a sealed edit\'s meta only after its page and outer document are %s', async (_label, stored, expected) => {
    const log: string[] = [];
    const docs = { ...manager(), storeNow: async (name: string) => (log.push('store ' + name), stored) };
    const meta = new MemoryMeta();
    const setMeta = meta.setMeta.bind(meta);
    meta.setMeta = async (key, value) => (log.push('meta'), setMeta(key, value));
    const keyring = new FakeKeyring();
    keyring.keys.set(1, await newKey());
    const sealed = createSealedDocs(docs, { keyring, store: meta, isLocked: async () => false, whenSynced: async () => true });
    encrypt(docs.emit('ws:w1:index'), 'p1', true);
    const inner = (await docs.open(PAGE)).doc;
    await sealed.whenReady(PAGE);
    log.length = 0;
    inner.getText('t').insert(0, 'sealed edit');
    await flushSealedBridges();
    expect(log).toEqual(expected);
  });

  it('applies a synced outer document in the background pass, only with a key', async () => {
    const writer = await setUp(false);
    const inner = (await writer.docs.open(PAGE)).doc;
    await writer.sealed.whenReady(PAGE);
    inner.getText('t').insert(0, 'from elsewhere');
    await writer.sealed.flush();

    const reader = await setUp(true);
    reader.docs.docs.set('ws:w1:epage:p1', writer.docs.docs.get('ws:w1:epage:p1')!);
    await reader.sealed.backgroundPass('ws:w1:epage:p1');
    expect(reader.docs.opens).toEqual([]);
    reader.keyring.give(1, writer.key);
    await reader.sealed.backgroundPass('ws:w1:epage:p1');
    await idle(reader.sealed.bridgeFor(PAGE)!);
    expect(text(reader.docs.docs.get(PAGE)!)).toBe('from elsewhere');
  });
});
