import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BlobGcScanResult, BlobGcSweepResult } from '../store/protocol';
import { createBlobGcRunner, GC_LAST_RUN_KEY, startBlobGcScheduler, type BlobGcInputs } from './blob-gc';

const HOUR = 3_600_000;
const A = 'a'.repeat(64);
const B = 'b'.repeat(64);

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

/** A store whose scan gives `toCheck`; the sweeps it was asked for are kept. */
function fakeInputs(opts: {
  toCheck?: { hash: string; ws: string[] }[];
  scan?: () => Promise<BlobGcScanResult>;
  server?: Record<string, string[] | undefined>;
  failing?: string[];
  workspaces?: { id: string; server?: boolean }[];
  meta?: Record<string, unknown>;
}) {
  const sweeps: { confirmed: string[]; freeNow?: boolean }[] = [];
  const asked: string[] = [];
  const inputs: BlobGcInputs = {
    store: {
      blobGcScan: opts.scan ?? (async () => ({ status: 'ok', toCheck: opts.toCheck ?? [] })),
      async blobGcSweep(args): Promise<BlobGcSweepResult> {
        sweeps.push({ confirmed: [...args.confirmed].sort(), freeNow: args.freeNow });
        return { status: 'ok', deleted: args.confirmed.length, freedBytes: 0 };
      },
      getMeta: async <T,>(key: string) => opts.meta?.[key] as T | undefined,
    },
    workspaces: async () => opts.workspaces ?? [{ id: 's1', server: true }, { id: 's2', server: true }, { id: 'local' }],
    async blobExists(ws, hash) {
      asked.push(`${ws}:${hash[0]}`);
      if (opts.failing?.includes(ws)) throw new Error('offline');
      return opts.server?.[ws]?.includes(hash) ?? false;
    },
  };
  return { inputs, sweeps, asked };
}

describe('one collection run', () => {
  it.each([
    { name: 'a blob only a local workspace used is never confirmed', ws: ['local'], server: { s1: [A] }, confirmed: [], asked: [] },
    { name: 'a blob with no workspaces is asked of each server workspace until one has it', ws: [], server: { s2: [A] }, confirmed: [A], asked: ['s1:a', 's2:a'] },
    { name: 'the asking stops at the first yes', ws: ['s1', 's2'], server: { s1: [A], s2: [A] }, confirmed: [A], asked: ['s1:a'] },
    { name: 'a failed question counts as no', ws: ['s1', 's2'], server: { s2: [A] }, failing: ['s1'], confirmed: [A], asked: ['s1:a', 's2:a'] },
    { name: 'no server has it', ws: ['s1', 'local'], server: {}, confirmed: [], asked: ['s1:a'] },
  ])('$name', async ({ ws, server, failing, confirmed, asked }) => {
    const t = fakeInputs({ toCheck: [{ hash: A, ws }], server, failing });
    await createBlobGcRunner().run(t.inputs);
    expect(t.sweeps).toEqual([{ confirmed, freeNow: false }]);
    expect(t.asked).toEqual(asked);
  });

  it('ends with the scan result when the scan is not ok, without asking or sweeping', async () => {
    const t = fakeInputs({ scan: async () => ({ status: 'skipped' }) as never });
    expect(await createBlobGcRunner().run(t.inputs)).toEqual({ status: 'skipped' });
    expect(t.sweeps).toEqual([]);
  });

  it('asks about four candidates at a time', async () => {
    const hashes = Array.from({ length: 9 }, (_, i) => String(i).repeat(64));
    let open = 0;
    let most = 0;
    const gates: (() => void)[] = [];
    const t = fakeInputs({ toCheck: hashes.map((hash) => ({ hash, ws: ['s1'] })) });
    t.inputs.blobExists = () => {
      open += 1;
      most = Math.max(most, open);
      return new Promise((resolve) =>
        gates.push(() => {
          open -= 1;
          resolve(true);
        }),
      );
    };
    const run = createBlobGcRunner().run(t.inputs);
    while (t.sweeps.length === 0) {
      await new Promise((r) => setTimeout(r, 0));
      gates.splice(0).forEach((open) => open());
    }
    await run;
    expect(most).toBe(4);
    expect(t.sweeps[0].confirmed).toEqual([...hashes].sort());
  });
});

describe('runs one at a time', () => {
  it('shares the run in progress; "Free now" waits for it and then runs its own', async () => {
    const gate = deferred<BlobGcScanResult>();
    let scans = 0;
    const t = fakeInputs({
      scan: () => {
        scans += 1;
        return scans === 1 ? gate.promise : Promise.resolve({ status: 'ok', toCheck: [{ hash: B, ws: ['s1'] }] });
      },
      server: { s1: [A, B] },
    });
    const runner = createBlobGcRunner();
    const scheduled = runner.run(t.inputs);
    const again = runner.run(t.inputs);
    const freeNow = runner.run(t.inputs, { freeNow: true });
    expect(again).toBe(scheduled);
    await Promise.resolve();
    expect(scans).toBe(1);
    gate.resolve({ status: 'ok', toCheck: [{ hash: A, ws: ['s1'] }] });
    await scheduled;
    expect(await freeNow).toEqual({ status: 'ok', deleted: 1, freedBytes: 0 });
    expect(t.sweeps).toEqual([
      { confirmed: [A], freeNow: false },
      { confirmed: [B], freeNow: true },
    ]);
  });

  it('"Free now" runs after a run that failed', async () => {
    let scans = 0;
    const t = fakeInputs({ toCheck: [] });
    t.inputs.store.blobGcScan = async () => {
      scans += 1;
      if (scans === 1) throw new Error('worker gone');
      return { status: 'ok', toCheck: [] };
    };
    const runner = createBlobGcRunner();
    const failed = runner.run(t.inputs).catch((e: Error) => e.message);
    const freeNow = runner.run(t.inputs, { freeNow: true });
    expect(await failed).toBe('worker gone');
    expect(await freeNow).toMatchObject({ status: 'ok' });
    expect(t.sweeps).toEqual([{ confirmed: [], freeNow: true }]);
  });
});

describe('the schedule', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  /** Scheduler over a clock starting at `start`, with the last run at `lastRun`. */
  function schedule(lastRun: unknown) {
    const t = fakeInputs({ meta: { [GC_LAST_RUN_KEY]: lastRun } });
    const start = 100 * 24 * HOUR;
    vi.setSystemTime(start);
    const stop = startBlobGcScheduler(t.inputs, { runner: createBlobGcRunner() });
    return { ...t, stop, start };
  }

  it('does nothing while the last run is under a day old, then runs on the next hourly tick', async () => {
    const t = schedule(100 * 24 * HOUR - 23 * HOUR);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(t.sweeps).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(HOUR - 60_000);
    expect(t.sweeps).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(t.sweeps).toHaveLength(1);
    t.stop();
  });

  it.each([
    { name: 'no last run', lastRun: undefined },
    { name: 'a last run that is not a number', lastRun: 'yesterday' },
  ])('with $name the first tick after a minute runs', async ({ lastRun }) => {
    const t = schedule(lastRun);
    await vi.advanceTimersByTimeAsync(59_999);
    expect(t.sweeps).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(t.sweeps).toHaveLength(1);
    t.stop();
  });

  it('ignores a failing tick and stops ticking when stopped', async () => {
    const t = schedule(undefined);
    t.inputs.store.getMeta = () => Promise.reject(new Error('closed'));
    await vi.advanceTimersByTimeAsync(60_000);
    t.inputs.store.getMeta = async () => undefined;
    await vi.advanceTimersByTimeAsync(HOUR);
    expect(t.sweeps).toHaveLength(1);
    t.stop();
    await vi.advanceTimersByTimeAsync(5 * HOUR);
    expect(t.sweeps).toHaveLength(1);
  });
});
