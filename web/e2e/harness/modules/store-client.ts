// Drives the store client as a tab of the application would: probe and open the store, watch its states, make
// calls and keep their outcomes, and speak on the tab channel directly. Operations can be slowed down in the tab
// that owns the worker (getMeta of a key "slow:<ms>"), standing in for a long import or export, and an owner can
// keep its replies to other tabs to itself, as one that closes between a commit and its reply.
import { createDataWorker } from '../../../src/store/client/create-data-worker';
import { helloProbe as probeOtherTabs } from '../../../src/store/client/hello-probe';
import type { LocalStoreHandle, TabRole } from '../../../src/store/client/local-store';
import { probeLocalStore } from '../../../src/store/client/probe';
import { DB_CHANNEL } from '../../../src/model/names/channel-names';
import { openTabChannel, type TabChannel, type TabMessage } from '../../../src/store/client/tab-message';
import type { WorkerLike } from '../../../src/store/client/worker-connection';

let handle: LocalStoreHandle | null = null;
const roles: { role: TabRole; at: number }[] = [];
const pausedChanges: { paused: boolean; at: number }[] = [];

/** A data worker whose slow requests wait in this page before the worker sees them. */
function slowableWorker(): WorkerLike {
  const worker = createDataWorker();
  return {
    addEventListener: worker.addEventListener.bind(worker) as WorkerLike['addEventListener'],
    terminate: () => worker.terminate(),
    postMessage(message: unknown) {
      const { op, args } = message as { op: string; args: unknown[] };
      const key = op === 'getMeta' && typeof args[0] === 'string' ? args[0] : '';
      if (key.startsWith('slow:')) setTimeout(() => worker.postMessage(message), Number(key.slice(5)));
      else worker.postMessage(message);
    },
  };
}

let holdingReplies = false;
const heldReplies: TabMessage[] = [];

/** The tab channel, except that replies are kept back once holdReplies() was called. */
function holdingChannel(): TabChannel {
  const channel = openTabChannel();
  return {
    ...channel,
    post(message) {
      if (holdingReplies && message.t === 'res') heldReplies.push(message);
      else channel.post(message);
    },
  };
}

/** From now on this tab's replies to other tabs are never posted. */
export function holdReplies(): void {
  holdingReplies = true;
}

/** How many replies this tab kept back: each is a request its worker has run. */
export function heldReplyCount(): number {
  return heldReplies.length;
}

export async function open(options: { hello?: boolean } = {}): Promise<{ persistent: boolean; storeId?: string }> {
  const probed = await probeLocalStore({}, { createWorker: slowableWorker, openChannel: holdingChannel });
  handle = probed.open({ hello: options.hello ?? true });
  roles.push({ role: handle.role(), at: Date.now() });
  handle.onRoleChange((role) => roles.push({ role, at: Date.now() }));
  handle.onPausedChange((paused) => pausedChanges.push({ paused, at: Date.now() }));
  return { persistent: probed.persistent, storeId: probed.storeId };
}

function current(): LocalStoreHandle {
  if (!handle) throw new Error('the store is not open in this tab');
  return handle;
}

export function state() {
  const h = current();
  return { role: h.role(), paused: h.paused(), eviction: h.eviction(), startup: h.startup(), storeId: h.storeId, roles, pausedChanges };
}

export function close(): void {
  current().close();
  handle = null;
}

interface Outcome {
  startedAt: number;
  settledAt?: number;
  settles: number;
  value?: unknown;
  error?: string;
}
const outcomes = new Map<number, Outcome>();
let nextCall = 1;

/** Starts a store call without waiting; its outcome is read with outcome(). */
export function start(op: string, args: unknown[] = []): number {
  const key = nextCall++;
  const outcome: Outcome = { startedAt: Date.now(), settles: 0 };
  outcomes.set(key, outcome);
  const store = current().store as unknown as Record<string, (...a: unknown[]) => Promise<unknown>>;
  store[op](...args).then(
    (value) => Object.assign(outcome, { value, settledAt: Date.now(), settles: outcome.settles + 1 }),
    (error: unknown) => Object.assign(outcome, { error: String((error as Error)?.message ?? error), settledAt: Date.now(), settles: outcome.settles + 1 }),
  );
  return key;
}

export function outcome(key: number): Outcome | undefined {
  return outcomes.get(key);
}

export async function call(op: string, args: unknown[] = []): Promise<unknown> {
  const store = current().store as unknown as Record<string, (...a: unknown[]) => Promise<unknown>>;
  const value = await store[op](...args);
  return value instanceof Uint8Array ? Array.from(value) : Array.isArray(value) ? value.map((v) => (v instanceof Uint8Array ? Array.from(v) : v)) : value;
}

export function checkEviction(): Promise<void> {
  return current().checkEviction();
}

/** Keeps this page's thread busy: a tab that neither answers nor hears anything. */
export function busy(ms: number): number {
  const until = Date.now() + ms;
  while (Date.now() < until) {
    // spin
  }
  return Date.now();
}

const seen: unknown[] = [];
let monitor: BroadcastChannel | null = null;

/** Listens on the tab channel as an extra tab would, keeping every message. */
export function watch(): void {
  monitor ??= new BroadcastChannel(DB_CHANNEL);
  monitor.onmessage = (event) => seen.push(event.data);
}

export function messages(t?: string): unknown[] {
  return t ? seen.filter((m) => (m as { t: string }).t === t) : seen;
}

export function post(message: unknown): void {
  (monitor ?? new BroadcastChannel(DB_CHANNEL)).postMessage(message);
}

export function helloProbe(storeId: string, timeoutMs?: number): Promise<boolean> {
  return probeOtherTabs(DB_CHANNEL, storeId, timeoutMs);
}

/** Removes the store-id marker, as a browser clearing the site's storage does to files nobody holds open. */
export async function removeMarker(): Promise<void> {
  const root = await navigator.storage.getDirectory();
  await root.removeEntry('.quillbranch-store-id');
}
