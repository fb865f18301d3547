// Devices for bridge tests: each has an inner and an outer document, a meta store and a keyring over keys the test
// hands out; outer documents meet over a relay that holds changes until delivered.
import * as Y from 'yjs';
import { ManualClock } from '../../testing/manual-clock';
import { SealedBridge, type SealedBridgeOptions } from '../sealed-bridge';
import type { SealedKeyring } from '../sealed-docs';

export const OUTER = 'ws:w1:epage:p1';
export const INNER = 'ws:w1:page:p1';

export async function newKey(): Promise<CryptoKey> {
  return crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
}

export class FakeKeyring implements SealedKeyring {
  readonly keys = new Map<number, CryptoKey>();
  private readonly listeners = new Set<(event: 'locked' | 'updated') => void>();
  async current() {
    const epoch = Math.max(0, ...this.keys.keys());
    const key = this.keys.get(epoch);
    return key ? { epoch, key } : null;
  }
  async forEpoch(epoch: number) {
    return this.keys.get(epoch) ?? null;
  }
  subscribe(listener: (event: 'locked' | 'updated') => void) {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
  give(epoch: number, key: CryptoKey): void {
    this.keys.set(epoch, key);
    this.emit('updated');
  }
  emit(event: 'locked' | 'updated'): void {
    for (const listener of [...this.listeners]) listener(event);
  }
}

export class MemoryMeta {
  readonly values = new Map<string, unknown>();
  async getMeta<T>(key: string): Promise<T | undefined> {
    return structuredClone(this.values.get(key)) as T | undefined;
  }
  async setMeta(key: string, value: unknown): Promise<void> {
    if (value === null) this.values.delete(key);
    else this.values.set(key, structuredClone(value));
  }
}

export class Relay {
  private readonly docs = new Set<Y.Doc>();
  private held: { from: Y.Doc; update: Uint8Array }[] = [];
  auto = false;
  join(doc: Y.Doc): void {
    for (const other of this.docs) Y.applyUpdate(doc, Y.encodeStateAsUpdate(other), this);
    this.docs.add(doc);
    // As a reconnecting client, it also offers what it holds.
    if (doc.store.clients.size > 0) this.held.push({ from: doc, update: Y.encodeStateAsUpdate(doc) });
    doc.on('update', (update: Uint8Array, origin: unknown) => {
      if (origin === this) return;
      this.held.push({ from: doc, update });
      if (this.auto) this.deliver();
    });
  }
  /** The document's device died: it is gone, with the changes it had not sent yet. */
  leave(doc: Y.Doc): void {
    this.docs.delete(doc);
    this.held = this.held.filter((change) => change.from !== doc);
  }
  deliver(): void {
    for (const { from, update } of this.held.splice(0)) {
      for (const doc of this.docs) if (doc !== from) Y.applyUpdate(doc, update, this);
    }
  }
}

export interface Device {
  inner: Y.Doc;
  outer: Y.Doc;
  meta: MemoryMeta;
  keyring: FakeKeyring;
  bridge: SealedBridge;
  errors: unknown[];
  /** A new bridge over the same documents and store, as after a restart. */
  restart(options?: Partial<SealedBridgeOptions>): SealedBridge;
}

export function makeDevice(relay: Relay, clock: ManualClock, options: Partial<SealedBridgeOptions> & { start?: boolean } = {}): Device {
  const inner = options.inner ?? new Y.Doc();
  const outer = options.outer ?? new Y.Doc();
  relay.join(outer);
  const device = { inner, outer, meta: new MemoryMeta(), keyring: new FakeKeyring(), errors: [] as unknown[] } as Device;
  device.restart = (more = {}) => {
    device.bridge?.destroy();
    device.bridge = new SealedBridge({
      inner,
      outer,
      outerName: OUTER,
      keyring: device.keyring,
      store: device.meta,
      writable: true,
      clock,
      onError: (error) => device.errors.push(error),
      ...options,
      ...more,
    });
    return device.bridge;
  };
  if (options.start !== false) device.restart();
  return device;
}

/** Lets every queued step of a bridge finish, compactions they start included; a pending batch stays pending. */
export async function idle(...bridges: SealedBridge[]): Promise<void> {
  for (let round = 0; round < 4; round++) {
    await Promise.all(bridges.map((bridge) => bridge.settle()));
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
}

export const text = (doc: Y.Doc) => doc.getText('t').toString();
export const entryCount = (doc: Y.Doc) => doc.getArray('entries').length;
export { ManualClock };
