// The sealed-document manager of a synced workspace: which page and database documents are sealed (encrypted),
// and a bridge for each open sealed one. A document is sealed when the server said so or when its node is marked
// encrypted in the index document, unless it is being decrypted (forced plain). A sealed inner document is never
// attached to the sync connection; its bridge carries it through the outer document instead. Bridges run only
// while the workspace's keys are unlocked on this device.
import * as Y from 'yjs';
import type { DocHandle } from '../../documents/doc-manager';
import { parseDocName, plainDocName, sealedDocName } from '../../model/doc-name';
import { nodesMap } from '../../model/node-record';
import { addLockStep } from '../keys/lock';
import type { MetaStore } from './bridge-meta';
import { SealedBridge, type BridgeClock, type BridgeKeyring } from './sealed-bridge';

type Unsubscribe = () => void;

export const OUTER_SYNC_MS = 30_000;

export interface SealedDocsSource {
  onOpen(listener: (name: string, doc: Y.Doc) => void): Unsubscribe;
  onUnload(listener: (name: string, doc: Y.Doc) => void): Unsubscribe;
  open?(name: string): Promise<DocHandle>;
  storeNow?(name: string): Promise<boolean>;
}

export interface SealedKeyring extends BridgeKeyring {
  subscribe(listener: (event: 'locked' | 'updated') => void): Unsubscribe;
}

/** What bridges need; without it the manager keeps modes only. */
export interface SealedDocsOptions {
  keyring?: SealedKeyring | null;
  store?: MetaStore;
  writable?: boolean;
  whenSynced?(name: string, timeoutMs: number): Promise<boolean>;
  /** Whether the account is locked on this device when the manager starts. */
  isLocked?(): Promise<boolean>;
  clock?: BridgeClock;
  batchMs?: number;
}

export interface SealedDocs {
  isSealed(name: string): boolean;
  markSealed(name: string): void;
  setPlain(name: string, plain: boolean): void;
  bridgeFor(name: string): SealedBridge | null;
  whenReady(name: string): Promise<void>;
  onModeChange(listener: (name: string, sealed: boolean) => void): Unsubscribe;
  /** The background pass's step after an outer document synced: its entries are applied to the inner document. */
  backgroundPass(outerName: string): Promise<void>;
  flush(): Promise<void>;
  destroy(): void;
}

interface Running {
  closed: boolean;
  /** Settles once the outer document is open and the bridge made (or the open failed). */
  made: Promise<void>;
  started: Promise<void>;
  handle: DocHandle | null;
  bridge: SealedBridge | null;
}

const liveManagers = new Set<SealedDocs>();
let lockStepAdded = false;

/** Every live manager's bridges write their pending batches; the lock and sign-out wait for this. */
export async function flushSealedBridges(): Promise<void> {
  await Promise.all([...liveManagers].map((manager) => manager.flush().catch((error) => console.error('Sealed flush failed', error))));
}

function plainTarget(name: string): { id: string } | null {
  try {
    const parsed = parseDocName(name);
    return parsed.kind === 'page' || parsed.kind === 'db' ? { id: parsed.id } : null;
  } catch {
    return null;
  }
}

export function createSealedDocs(docs: SealedDocsSource, options: SealedDocsOptions = {}): SealedDocs {
  const modes = new Map<string, boolean>();
  const openDocs = new Map<string, Y.Doc>();
  const marked = new Set<string>();
  const forcedPlain = new Set<string>();
  const listeners = new Set<(name: string, sealed: boolean) => void>();
  const running = new Map<string, Running>();
  const { keyring, store } = options;
  const open = docs.open?.bind(docs);
  const storeNow = docs.storeNow?.bind(docs);
  const bridging = Boolean(keyring && store && open);
  let index: Y.Doc | null = null;
  let locked = false;
  let destroyed = false;

  function isSealed(name: string): boolean {
    const target = plainTarget(name);
    if (!target || forcedPlain.has(name)) return false;
    if (marked.has(name)) return true;
    const node = index ? nodesMap(index).get(target.id) : undefined;
    return node instanceof Y.Map && node.get('encrypted') === true;
  }

  function notify(name: string, sealed: boolean): void {
    for (const listener of [...listeners]) {
      try {
        listener(name, sealed);
      } catch (error) {
        console.error('Sealed mode listener failed', error);
      }
    }
  }

  function startBridge(name: string, forceCatchUp: boolean): void {
    const inner = openDocs.get(name);
    if (!bridging || locked || destroyed || !inner || running.has(name)) return;
    const outerName = sealedDocName(name);
    const record: Running = { closed: false, made: Promise.resolve(), started: Promise.resolve(), handle: null, bridge: null };
    record.made = (async () => {
      let handle: DocHandle;
      try {
        handle = await open!(outerName);
      } catch (error) {
        console.error('Sealed doc failed to open', error);
        if (running.get(name) === record) running.delete(name);
        return;
      }
      if (record.closed) return handle.release();
      record.handle = handle;
      record.bridge = new SealedBridge({
        inner,
        outer: handle.doc,
        outerName,
        keyring: keyring!,
        store: store!,
        writable: options.writable ?? true,
        whenOuterSynced: options.whenSynced ? () => options.whenSynced!(outerName, OUTER_SYNC_MS) : undefined,
        forceCatchUp,
        persist: storeNow ? async () => (await Promise.all([storeNow(name), storeNow(outerName)])).every(Boolean) : undefined,
        clock: options.clock,
        batchMs: options.batchMs,
      });
    })();
    record.started = record.made.then(() => record.bridge?.ready);
    running.set(name, record);
  }

  /** Graceful: the bridge seals what is pending first. */
  async function stopBridge(name: string, graceful: boolean): Promise<void> {
    const record = running.get(name);
    if (!record) return;
    running.delete(name);
    record.closed = true;
    const finish = async () => {
      if (graceful) await record.bridge?.close();
      else record.bridge?.destroy();
      record.handle?.release();
      record.handle = null;
    };
    if (!graceful) record.bridge?.destroy();
    await record.made;
    await finish();
  }

  function evaluate(name: string): void {
    if (destroyed || !modes.has(name)) return;
    const sealed = isSealed(name);
    if (modes.get(name) === sealed) return;
    modes.set(name, sealed);
    if (sealed) {
      notify(name, true);
      startBridge(name, true);
    } else if (running.has(name)) {
      void stopBridge(name, true).finally(() => {
        if (!destroyed && modes.get(name) === false) notify(name, false);
      });
    } else {
      notify(name, false);
    }
  }

  const evaluateAll = () => [...modes.keys()].forEach(evaluate);

  const stopOpen = docs.onOpen((name, doc) => {
    let kind: string;
    try {
      kind = parseDocName(name).kind;
    } catch {
      return;
    }
    if (kind === 'index') {
      index = doc;
      nodesMap(doc).observeDeep(evaluateAll);
      evaluateAll();
    } else if (plainTarget(name)) {
      openDocs.set(name, doc);
      const sealed = isSealed(name);
      modes.set(name, sealed);
      if (sealed) startBridge(name, false);
    }
  });
  const stopUnload = docs.onUnload((name, doc) => {
    if (doc === index) {
      nodesMap(doc).unobserveDeep(evaluateAll);
      index = null;
    }
    modes.delete(name);
    openDocs.delete(name);
    void stopBridge(name, true);
  });

  function unlocked(): void {
    locked = false;
    for (const record of running.values()) record.bridge?.retry();
    for (const [name, sealed] of modes) if (sealed) startBridge(name, false);
  }

  const stopKeyring = keyring?.subscribe((event) => {
    if (destroyed) return;
    if (event === 'locked') {
      locked = true;
      for (const name of [...running.keys()]) void stopBridge(name, false);
    } else {
      unlocked();
    }
  });
  if (bridging && options.isLocked) {
    // Until the answer comes, nothing starts.
    locked = true;
    void options.isLocked().then(
      (value) => {
        if (destroyed) return;
        if (value) locked = true;
        else unlocked();
      },
      () => undefined,
    );
  }

  const manager: SealedDocs = {
    isSealed,
    markSealed(name) {
      if (!plainTarget(name)) return;
      marked.add(name);
      evaluate(name);
    },
    setPlain(name, plain) {
      if (!plainTarget(name)) return;
      if (plain) {
        forcedPlain.add(name);
        marked.delete(name);
      } else {
        forcedPlain.delete(name);
      }
      evaluate(name);
    },
    bridgeFor: (name) => running.get(name)?.bridge ?? null,
    whenReady: (name) => running.get(name)?.started ?? Promise.resolve(),
    onModeChange(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    async backgroundPass(outerName) {
      if (!bridging || locked || destroyed) return;
      let inner: string;
      try {
        inner = plainDocName(outerName);
      } catch {
        return;
      }
      if (!isSealed(inner) || !(await keyring!.current())) return;
      const handle = await open!(inner);
      try {
        await manager.whenReady(inner);
      } finally {
        handle.release();
      }
    },
    async flush() {
      await Promise.all([...running.values()].map((record) => record.bridge?.flush()));
    },
    destroy() {
      if (destroyed) return;
      destroyed = true;
      liveManagers.delete(manager);
      stopOpen();
      stopUnload();
      stopKeyring?.();
      if (index) nodesMap(index).unobserveDeep(evaluateAll);
      listeners.clear();
      for (const name of [...running.keys()]) void stopBridge(name, true);
    },
  };
  liveManagers.add(manager);
  if (!lockStepAdded) {
    lockStepAdded = true;
    addLockStep({ flush: () => flushSealedBridges() });
  }
  return manager;
}
