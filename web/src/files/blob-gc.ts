// Device blob clean-up: the data worker decides what is unused and deletes it; this side asks the server which of
// the candidates it already has (those may go sooner) and keeps the runs to one at a time and once a day.
import type { BlobGcScanResult, BlobGcSweepResult, Skipped } from '../store/protocol';

export const GC_FIRST_TICK_MS = 60_000;
export const GC_TICK_MS = 3_600_000;
export const GC_INTERVAL_MS = 86_400_000;
export const GC_LAST_RUN_KEY = 'blob.gc.lastRun';
const ASKERS = 4;

export interface BlobGcStore {
  blobGcScan(): Promise<BlobGcScanResult | Skipped>;
  blobGcSweep(args: { confirmed: string[]; freeNow?: boolean }): Promise<BlobGcSweepResult | Skipped>;
  getMeta<T = unknown>(key: string): Promise<T | undefined>;
}

export interface BlobGcInputs {
  store: BlobGcStore;
  /** The local workspaces, read afresh for every run. */
  workspaces: () => Promise<readonly { id: string; server?: boolean }[]>;
  blobExists: (workspaceId: string, hash: string) => Promise<boolean>;
}

export type BlobGcResult = BlobGcSweepResult | Exclude<BlobGcScanResult, { status: 'ok' }> | Skipped;

async function confirmedOnServer(inputs: BlobGcInputs, toCheck: readonly { hash: string; ws: string[] }[]): Promise<string[]> {
  const server = (await inputs.workspaces()).filter((w) => w.server === true).map((w) => w.id);
  const serverSet = new Set(server);
  const confirmed: string[] = [];
  let next = 0;
  async function asker() {
    while (next < toCheck.length) {
      const { hash, ws } = toCheck[next++];
      // A blob no page names any more may have come from any of them.
      const ask = ws.length === 0 ? server : ws.filter((id) => serverSet.has(id));
      for (const id of ask) {
        const yes = await inputs.blobExists(id, hash).catch(() => false);
        if (yes) {
          confirmed.push(hash);
          break;
        }
      }
    }
  }
  await Promise.all(Array.from({ length: Math.min(ASKERS, toCheck.length) }, asker));
  return confirmed;
}

async function collectOnce(inputs: BlobGcInputs, freeNow: boolean): Promise<BlobGcResult> {
  const scan = await inputs.store.blobGcScan();
  if (scan.status !== 'ok') return scan;
  const confirmed = await confirmedOnServer(inputs, scan.toCheck);
  return inputs.store.blobGcSweep({ confirmed, freeNow });
}

export interface BlobGcRunner {
  run(inputs: BlobGcInputs, options?: { freeNow?: boolean }): Promise<BlobGcResult>;
}

export function createBlobGcRunner(): BlobGcRunner {
  let current: Promise<BlobGcResult> | null = null;
  function start(inputs: BlobGcInputs, freeNow: boolean): Promise<BlobGcResult> {
    const run = collectOnce(inputs, freeNow);
    current = run;
    const clear = () => {
      if (current === run) current = null;
    };
    run.then(clear, clear);
    return run;
  }
  const runner: BlobGcRunner = {
    run(inputs, options) {
      const freeNow = options?.freeNow === true;
      if (!current) return start(inputs, freeNow);
      // A scheduled run never frees early, so "Free now" takes its own run after it.
      if (!freeNow) return current;
      const settled = current.then(
        () => undefined,
        () => undefined,
      );
      return settled.then(() => runner.run(inputs, options));
    },
  };
  return runner;
}

/** The page's one runner: a request during a run shares it. */
const pageRunner = createBlobGcRunner();

export function runBlobGc(inputs: BlobGcInputs, options?: { freeNow?: boolean }): Promise<BlobGcResult> {
  return pageRunner.run(inputs, options);
}

export interface SchedulerOptions {
  now?: () => number;
  runner?: BlobGcRunner;
}

/** Ticks after a minute and then hourly; a tick runs only when the last completed scan is a day old. */
export function startBlobGcScheduler(inputs: BlobGcInputs, options: SchedulerOptions = {}): () => void {
  const now = options.now ?? Date.now;
  const runner = options.runner ?? pageRunner;
  let stopped = false;
  async function tick() {
    const last = await inputs.store.getMeta<unknown>(GC_LAST_RUN_KEY);
    if (stopped) return;
    if (typeof last === 'number' && now() - last < GC_INTERVAL_MS) return;
    await runner.run(inputs);
  }
  const safeTick = () => void tick().catch(() => undefined);
  let hourly: ReturnType<typeof setInterval> | null = null;
  const first = setTimeout(() => {
    safeTick();
    hourly = setInterval(safeTick, GC_TICK_MS);
  }, GC_FIRST_TICK_MS);
  return () => {
    stopped = true;
    clearTimeout(first);
    if (hourly !== null) clearInterval(hourly);
  };
}
