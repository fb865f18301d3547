// The data worker's state and open sequence: probe, init and check, and the one document store they build.
//
// init runs once per worker; a second call gets the first one's result, whatever it was. After a failed init every
// data operation fails with "database is not open" and the owner tab replaces the worker.

import { MIRROR_OFF, NOT_OPEN_MESSAGE, EVICTED_MESSAGE, type MirrorStatus, type OpenResult, type ProbeResult, type StoreIdCheck, type StoreInit, type WorkerEvent } from '../protocol';
import { DocStore, type BackupCodec } from './doc-store';
import type { IndexerFactory } from './indexer';
import { runMigrations } from './migrations';
import { MirrorStartError, type DirectStore, type MirrorSeam, type MirrorSession, type MirrorStateAnswer } from './mirror-seam';
import { compareMarker, type OpenDatabase, type StoreStorage } from './store-storage';

export const HOUSEKEEPING_DELAY_MS = 2000;

export interface DataWorkerOptions {
  storage: StoreStorage;
  mirror: MirrorSeam;
  post(event: WorkerEvent): void;
  indexer?: IndexerFactory;
  backup?: BackupCodec;
  clock?: () => number;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function reasonOf(error: unknown): string {
  if (error instanceof Error) return `${error.name}: ${error.message}`;
  return error === undefined ? 'probe failed' : String(error);
}

const isDirect = (init: StoreInit | undefined) => init?.mirror?.mode === 'direct';

export class DataWorker {
  private opening: Promise<OpenResult> | null = null;
  private store: DocStore | null = null;
  private database: OpenDatabase | null = null;
  private mirrorSession: MirrorSession | null = null;
  private direct: Promise<DirectStore> | null = null;
  private directMode = false;
  private expectedStoreId: string | undefined;
  private housekeeping: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly options: DataWorkerOptions) {}

  async probe(init: StoreInit = {}): Promise<ProbeResult> {
    const { storage } = this.options;
    if (isDirect(init)) {
      try {
        return { ok: true, storeId: (await this.openDirect(init)).storeId };
      } catch (error) {
        return { ok: false, reason: messageOf(error) || 'native open failed' };
      }
    }
    if (init.noopfs) storage.disable();
    try {
      await storage.probe();
    } catch (error) {
      return { ok: false, reason: reasonOf(error) };
    }
    if (!init.noopfs && !init.storeId) {
      try {
        return { ok: true, storeId: await storage.readOrCreateMarker() };
      } catch {
        // the store id is only left out; the probe itself passed
      }
    }
    return { ok: true };
  }

  init(init: StoreInit = {}): Promise<OpenResult> {
    this.opening ??= this.open(init);
    return this.opening;
  }

  private openDirect(init: StoreInit): Promise<DirectStore> {
    this.direct ??= this.options.mirror.openDirect(init.mirror!);
    return this.direct;
  }

  private async open(init: StoreInit): Promise<OpenResult> {
    if (isDirect(init)) return this.openInDirectMode(init);
    const { storage, mirror } = this.options;

    let mirrorState: Promise<MirrorStateAnswer> | null = null;
    if (init.mirror) {
      mirrorState = mirror.requestState(init.mirror).then(
        (value) => ({ ok: true as const, value }),
        (error: unknown) => ({ ok: false as const, error }),
      );
    }

    const probed = await this.probe(init);
    if (!probed.ok) return { ok: false, reason: 'no-opfs', error: probed.reason || 'probe failed' };

    if (init.storeId) {
      this.expectedStoreId = init.storeId;
      const check = await compareMarker(storage, init.storeId);
      if (check === 'transient') {
        return { ok: false, reason: 'install-failed', error: 'could not verify the store id yet' };
      }
      if (check === 'evicted') return { ok: false, reason: 'evicted', error: EVICTED_MESSAGE };
    }

    try {
      await storage.installPool();
    } catch (error) {
      return { ok: false, reason: 'install-failed', error: messageOf(error) };
    }

    try {
      this.database = await storage.openDatabase();
      const plain = this.database.handle;
      runMigrations(plain);
      let handle = plain;
      if (init.mirror && mirrorState) {
        const post = this.options.post;
        this.mirrorSession = await mirror.start({ db: plain, connection: init.mirror, state: await mirrorState, post });
        handle = this.mirrorSession.handle;
        post({ event: 'mirror', status: this.mirrorSession.status() });
      }
      this.store = this.buildStore(handle, plain);
    } catch (error) {
      this.store = null;
      this.mirrorSession = null;
      this.database?.close();
      this.database = null;
      return { ok: false, reason: error instanceof MirrorStartError ? 'fatal' : 'error', error: messageOf(error) };
    }
    this.scheduleHousekeeping();
    return { ok: true };
  }

  private async openInDirectMode(init: StoreInit): Promise<OpenResult> {
    let session: DirectStore;
    try {
      session = await this.openDirect(init);
    } catch (error) {
      return { ok: false, reason: 'fatal', error: messageOf(error) || 'native open failed' };
    }
    try {
      runMigrations(session.handle);
      this.store = this.buildStore(session.handle, session.handle);
    } catch (error) {
      return { ok: false, reason: 'fatal', error: messageOf(error) };
    }
    this.directMode = true;
    this.scheduleHousekeeping();
    return { ok: true };
  }

  private buildStore(handle: OpenDatabase['handle'], indexHandle: OpenDatabase['handle']): DocStore {
    const { post, indexer, backup, clock = Date.now } = this.options;
    return new DocStore(
      handle,
      clock,
      { indexer, backup, onLinksChanged: (workspaceId, seq) => post({ event: 'links', workspaceId, seq }) },
      indexHandle,
    );
  }

  private scheduleHousekeeping(): void {
    this.housekeeping = setTimeout(() => {
      this.housekeeping = null;
      const store = this.store;
      if (!store) return;
      try {
        store.compactPending();
      } catch {
        // housekeeping runs again at the next open
      }
      store.indexer.start().catch(() => {});
    }, HOUSEKEEPING_DELAY_MS);
  }

  async check(): Promise<StoreIdCheck> {
    if (this.directMode) return 'ok';
    const store = this.store;
    if (!store) return 'transient';
    let result: StoreIdCheck;
    try {
      result = (await this.options.storage.hasPoolFolder()) ? 'ok' : 'evicted';
    } catch {
      result = 'transient';
    }
    if (result === 'ok' && this.expectedStoreId) {
      result = await compareMarker(this.options.storage, this.expectedStoreId);
    }
    if (result === 'evicted') store.markEvicted();
    return result;
  }

  /** The document store once init succeeded; data operations fail with "database is not open" otherwise. */
  async openStore(): Promise<DocStore> {
    if (!this.opening) throw new Error(NOT_OPEN_MESSAGE);
    await this.opening;
    if (!this.store) throw new Error(NOT_OPEN_MESSAGE);
    return this.store;
  }

  /** Like the data operations, these need a successful open: "database is not open" otherwise. */
  async flushMirror(timeoutMs = 5000): Promise<boolean> {
    await this.openStore();
    if (!this.mirrorSession) return true;
    return this.mirrorSession.flush(typeof timeoutMs === 'number' && timeoutMs >= 0 ? timeoutMs : 5000);
  }

  async mirrorStatus(): Promise<MirrorStatus> {
    await this.openStore();
    return this.mirrorSession ? this.mirrorSession.status() : { ...MIRROR_OFF };
  }

  /** Stops timers and the indexer; for tests and a worker that is being closed. */
  dispose(): void {
    if (this.housekeeping) clearTimeout(this.housekeeping);
    this.store?.indexer.dispose();
  }
}
