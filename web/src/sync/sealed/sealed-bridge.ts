// Carries one encrypted document between its plain inner document (edited here, never synced) and its outer
// document (synced, holding only sealed entries). Local edits are batched and sealed as delta entries; entries
// that arrive are opened and applied to the inner document; entries without a key yet wait for one; entries that
// cannot be read are set aside and never block the rest. Past 100 entries, or 256 KiB since the last snapshot,
// the entries this bridge applied or wrote are replaced by one snapshot. Everything that touches the outer
// document runs in one serial queue.
import * as Y from 'yjs';
import { writeHeld } from '../../documents/held-writes';
import { ORIGIN_REMOTE_TAB, ORIGIN_SEALED, ORIGIN_STORAGE } from '../../documents/origins';
import { findBlobRefs } from '../../model/blob-ref';
import { parseDocName } from '../../model/doc-name';
import { ENTRY_DELTA, ENTRY_SNAPSHOT, openEntry, readEntryHeader, sealEntry, type EntryKind, type EntryPlace } from '../e2ee-core';
import { addClocks, isAhead, loadMeta, storeMeta, updateClocks, type BridgeMeta, type Clocks, type MetaStore } from './bridge-meta';
import { deleteEntries, entryKey, listEntries, type EntryId } from './entry-ids';
import { ORIGIN_BRIDGE, outerParts, pushEntry, setRefs } from './outer-doc';

export const BATCH_MS = 300;
export const COMPACT_ENTRIES = 100;
export const COMPACT_BYTES = 262_144;

export interface BridgeKeyring {
  current(): Promise<{ epoch: number; key: CryptoKey } | null>;
  forEpoch(epoch: number): Promise<CryptoKey | null>;
}

export interface BridgeClock {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface SealedBridgeOptions {
  inner: Y.Doc;
  outer: Y.Doc;
  outerName: string;
  keyring: BridgeKeyring;
  store: MetaStore;
  /** False for viewers: they read entries but write none. */
  writable: boolean;
  whenOuterSynced?: () => Promise<unknown>;
  forceCatchUp?: boolean;
  /** Writes the inner and outer documents' pending changes to the local store now; false when that failed. */
  persist?: () => Promise<boolean>;
  clock?: BridgeClock;
  batchMs?: number;
  onError?: (error: unknown) => void;
}

export interface SettledEntries {
  waiting: number;
  unreadable: number;
}

const systemClock: BridgeClock = {
  setTimeout: (callback, ms) => globalThis.setTimeout(callback, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

const LOCAL_SKIPPED = new Set<unknown>([ORIGIN_SEALED, ORIGIN_REMOTE_TAB, ORIGIN_STORAGE]);

const stateOf = (doc: Y.Doc): Clocks => Y.decodeStateVector(Y.encodeStateVector(doc));

/** An update that carries nothing: no structs and no deletions. */
const EMPTY_UPDATE_BYTES = 2;

export class SealedBridge {
  readonly ready: Promise<void>;
  private readonly inner: Y.Doc;
  private readonly outer: Y.Doc;
  private readonly place: EntryPlace;
  private readonly clock: BridgeClock;
  private readonly batchMs: number;
  private readonly onError: (error: unknown) => void;
  private readonly handled = new Set<string>();
  private readonly waiting = new Map<string, EntryId>();
  private meta: BridgeMeta = { sv: new Map(), applied: new Map(), unreadable: new Set() };
  private batch: Uint8Array[] = [];
  private timer: unknown = null;
  private catchUpWanted = false;
  private compacting = false;
  private attached = false;
  private destroyed = false;
  private applying: Promise<void> | null = null;
  private applyAgain = false;
  private queue: Promise<unknown> = Promise.resolve();

  constructor(private readonly options: SealedBridgeOptions) {
    this.inner = options.inner;
    this.outer = options.outer;
    const name = parseDocName(options.outerName);
    if (name.kind !== 'epage' && name.kind !== 'edb') throw new Error('Not a sealed document: ' + options.outerName);
    this.place = { docKind: name.kind, docId: name.id };
    this.clock = options.clock ?? systemClock;
    this.batchMs = options.batchMs ?? BATCH_MS;
    this.onError = options.onError ?? ((error) => console.error('Sealed bridge failed', error));
    this.ready = this.start();
  }

  private get entries(): Y.Array<Uint8Array> {
    return outerParts(this.outer).entries;
  }

  private async start(): Promise<void> {
    try {
      this.meta = await loadMeta(this.options.store, this.options.outerName);
      // A rebuilt inner document (after a lock, or never stored) needs every entry again.
      if (this.inner.store.clients.size === 0) this.meta.applied = new Map();
      if (this.destroyed) return;
      this.attach();
      await this.apply();
      await this.options.whenOuterSynced?.();
      await this.apply();
      await this.catchUp(this.options.forceCatchUp === true);
      await this.serial(async () => this.updateRefs());
      this.checkCompaction();
    } catch (error) {
      this.onError(error);
    }
  }

  private attach(): void {
    this.attached = true;
    this.inner.on('update', this.onInnerUpdate);
    this.entries.observe(this.onEntries);
  }

  private detach(): void {
    if (!this.attached) return;
    this.attached = false;
    this.inner.off('update', this.onInnerUpdate);
    this.entries.unobserve(this.onEntries);
  }

  private serial<T>(work: () => Promise<T>): Promise<T> {
    const run = this.queue.then(work);
    this.queue = run.catch(() => undefined);
    return run;
  }

  private readonly onInnerUpdate = (update: Uint8Array, origin: unknown) => {
    if (LOCAL_SKIPPED.has(origin) || !this.options.writable || this.destroyed) return;
    this.batch.push(update);
    if (this.timer === null) {
      this.timer = this.clock.setTimeout(() => {
        this.timer = null;
        void this.flush();
      }, this.batchMs);
    }
  };

  private readonly onEntries = (event: Y.YArrayEvent<Uint8Array>, transaction: Y.Transaction) => {
    if (transaction.origin === ORIGIN_BRIDGE || event.changes.added.size === 0) return;
    void this.apply();
  };

  // --- applying entries ---

  /** Runs one apply; a request during a run makes it run once more. */
  private apply(): Promise<void> {
    if (this.applying) {
      this.applyAgain = true;
      return this.applying;
    }
    const run = this.serial(async () => {
      do {
        this.applyAgain = false;
        await this.applyOnce();
      } while (this.applyAgain && !this.destroyed);
    });
    this.applying = run.finally(() => {
      this.applying = null;
      this.checkCompaction();
    });
    return this.applying.catch((error) => this.onError(error));
  }

  private markUnreadable(key: string, error: unknown): void {
    this.handled.add(key);
    this.waiting.delete(key);
    this.meta.unreadable.add(key);
    this.onError(error);
  }

  private async applyOnce(): Promise<void> {
    if (this.destroyed || !this.attached) return;
    const seen = stateOf(this.outer);
    for (const entry of listEntries(this.entries)) {
      const key = entryKey(entry);
      if (this.handled.has(key) || entry.clock < (this.meta.applied.get(entry.client) ?? 0)) continue;
      let epoch: number;
      try {
        epoch = readEntryHeader(entry.bytes).epoch;
      } catch (error) {
        this.markUnreadable(key, error);
        continue;
      }
      const key_ = await this.options.keyring.forEpoch(epoch);
      if (this.destroyed) return;
      if (!key_) {
        this.waiting.set(key, { client: entry.client, clock: entry.clock });
        continue;
      }
      let update: Uint8Array;
      try {
        update = (await openEntry(key_, this.place, entry.bytes)).update;
        if (this.destroyed) return;
        // A plaintext that is no update is as unreadable as one that does not open.
        Y.decodeUpdate(update);
        writeHeld(this.inner);
        Y.applyUpdate(this.inner, update, ORIGIN_SEALED);
      } catch (error) {
        this.markUnreadable(key, error);
        continue;
      }
      addClocks(this.meta.sv, updateClocks(update));
      this.handled.add(key);
      this.waiting.delete(key);
    }
    // Waiting entries hold `applied` back, so a restart tries them again.
    for (const { client, clock } of this.waiting.values()) {
      if ((seen.get(client) ?? 0) > clock) seen.set(client, clock);
    }
    this.meta.applied = seen;
    await this.saveMeta();
  }

  /**
   * The meta says what the documents hold, so it is stored only after them: stored first, a crash would leave it
   * claiming edits sealed whose entry was never kept, or entries applied that the inner document lost.
   */
  private async saveMeta(): Promise<void> {
    if (this.options.persist && !(await this.options.persist())) return;
    await storeMeta(this.options.store, this.options.outerName, this.meta);
  }

  // --- writing entries ---

  /** Seals the pending batch now. */
  flush(): Promise<void> {
    if (this.timer !== null) {
      this.clock.clearTimeout(this.timer);
      this.timer = null;
    }
    return this.serial(() => this.sealBatch()).then(
      () => this.checkCompaction(),
      (error) => this.onError(error),
    );
  }

  private async sealBatch(): Promise<void> {
    if (this.batch.length === 0 || this.destroyed) return;
    const current = await this.options.keyring.current();
    if (!current || this.destroyed) return;
    const taken = this.batch.splice(0);
    const update = taken.length === 1 ? taken[0] : Y.mergeUpdates(taken);
    try {
      await this.append(await this.seal(current, ENTRY_DELTA, update), update);
    } catch (error) {
      this.batch.unshift(...taken);
      throw error;
    }
  }

  private seal(current: { epoch: number; key: CryptoKey }, kind: EntryKind, update: Uint8Array): Promise<Uint8Array> {
    return sealEntry(current.key, { ...this.place, kind, epoch: current.epoch }, update);
  }

  private async append(entry: Uint8Array, plaintext: Uint8Array): Promise<void> {
    this.outer.transact(() => this.handled.add(entryKey(pushEntry(this.outer, entry))), ORIGIN_BRIDGE);
    addClocks(this.meta.sv, updateClocks(plaintext));
    if (findBlobRefs(plaintext).size > 0) this.updateRefs();
    await this.saveMeta();
  }

  private updateRefs(): void {
    if (!this.options.writable || this.destroyed) return;
    setRefs(this.outer, findBlobRefs(Y.encodeStateAsUpdate(this.inner)));
  }

  private async catchUp(force: boolean): Promise<void> {
    if (!this.options.writable || !this.attached || this.destroyed) return;
    if (!force && !isAhead(stateOf(this.inner), this.meta.sv)) return;
    await this.serial(async () => {
      if (this.destroyed) return;
      const current = await this.options.keyring.current();
      if (!current) {
        this.catchUpWanted = true;
        return;
      }
      this.catchUpWanted = false;
      // Deletions do not move a state vector, so a forced catch-up seals the difference even when it looks level.
      const update = Y.encodeStateAsUpdate(this.inner, Y.encodeStateVector(this.meta.sv));
      if (update.length <= EMPTY_UPDATE_BYTES) return;
      await this.append(await this.seal(current, ENTRY_DELTA, update), update);
    });
  }

  // --- compaction ---

  /** Entries this bridge may replace by a snapshot: applied or written here, never unreadable ones. */
  private deletable(entry: EntryId): boolean {
    const key = entryKey(entry);
    if (this.meta.unreadable.has(key) || this.waiting.has(key)) return false;
    return this.handled.has(key) || entry.clock < (this.meta.applied.get(entry.client) ?? 0);
  }

  private checkCompaction(): void {
    if (!this.options.writable || !this.attached || this.destroyed || this.compacting || this.applying || this.waiting.size > 0) return;
    const listed = listEntries(this.entries);
    let bytes = 0;
    for (const entry of listed) {
      let snapshot = false;
      try {
        snapshot = readEntryHeader(entry.bytes).kind === ENTRY_SNAPSHOT;
      } catch {
        // an unreadable entry counts as a delta
      }
      bytes = snapshot ? 0 : bytes + entry.bytes.length;
    }
    if (listed.length <= COMPACT_ENTRIES && bytes <= COMPACT_BYTES) return;
    // A lone snapshot among entries kept as they are is no gain.
    const gone = listed.filter((entry) => this.deletable(entry));
    if (gone.length === 0 || (gone.length === 1 && listed.length > COMPACT_ENTRIES && bytes <= COMPACT_BYTES)) return;
    this.compacting = true;
    void this.serial(() => this.compact())
      .catch((error) => this.onError(error))
      .finally(() => {
        this.compacting = false;
      });
  }

  private async compact(): Promise<void> {
    if (this.destroyed || !this.attached) return;
    const current = await this.options.keyring.current();
    if (!current || this.destroyed) return;
    const state = Y.encodeStateAsUpdate(this.inner);
    const snapshot = await this.seal(current, ENTRY_SNAPSHOT, state);
    if (this.destroyed) return;
    // Listed after sealing: entries that arrived meanwhile are neither handled nor below `applied`, so they stay.
    const gone = new Set(listEntries(this.entries).filter((entry) => this.deletable(entry)).map(entryKey));
    this.outer.transact(() => {
      deleteEntries(this.entries, gone);
      this.handled.add(entryKey(pushEntry(this.outer, snapshot)));
    }, ORIGIN_BRIDGE);
    for (const key of gone) this.handled.delete(key);
    addClocks(this.meta.sv, updateClocks(state));
    this.updateRefs();
    await this.saveMeta();
  }

  // --- the rest of the interface ---

  /** The keyring changed: entries that waited, a batch that waited and a catch-up that waited go on. */
  retry(): void {
    if (this.destroyed) return;
    if (this.waiting.size > 0) void this.apply();
    if (this.batch.length > 0) void this.flush();
    if (this.catchUpWanted) void this.catchUp(true).catch((error) => this.onError(error));
  }

  /** After start-up and a pass over the entries: how many present entries wait for a key or cannot be read. */
  async settle(): Promise<SettledEntries> {
    await this.ready;
    await this.apply();
    let waiting = 0;
    let unreadable = 0;
    for (const entry of listEntries(this.entries)) {
      const key = entryKey(entry);
      if (this.waiting.has(key)) waiting++;
      else if (this.meta.unreadable.has(key)) unreadable++;
    }
    return { waiting, unreadable };
  }

  setBlobRefs(hashes: Iterable<string>): void {
    if (!this.options.writable || this.destroyed) return;
    setRefs(this.outer, hashes);
  }

  /** Stops listening, seals what is pending, then stops. */
  async close(): Promise<void> {
    if (this.destroyed) return;
    this.detach();
    await this.flush();
    this.destroy();
  }

  destroy(): void {
    this.destroyed = true;
    this.detach();
    if (this.timer !== null) this.clock.clearTimeout(this.timer);
    this.timer = null;
  }
}
