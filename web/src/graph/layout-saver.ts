// The graph's node positions, remembered per workspace in the store's metadata. Writes are spaced out: a layout
// that settles or a node that is dragged asks for a save, and the store sees at most one write every ten seconds.
import type { LocalStore } from '../store/client/local-store';
import { isPoint, type Positions } from './seed-positions';

export const layoutKey = (workspaceId: string) => 'graph_layout:v3:' + workspaceId;

export const SAVE_DELAY_MS = 1000;
export const SAVE_SPACING_MS = 10000;

export interface Clock {
  now(): number;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const realClock: Clock = {
  now: () => Date.now(),
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export interface LayoutSaver {
  /** Asks for the positions to be written; a later request before the write replaces them. */
  save(positions: Positions): void;
  /** Writes a pending request now. */
  flush(): void;
  /** Drops a pending request. */
  cancel(): void;
  /** Drops a pending request and stores an empty layout. */
  clear(): void;
}

type MetaStore = Pick<LocalStore, 'setMeta'>;

export function createLayoutSaver(store: MetaStore, workspaceId: string, clock: Clock = realClock): LayoutSaver {
  const key = layoutKey(workspaceId);
  let pending: Positions | null = null;
  let timer: unknown = null;
  let lastWrite = -Infinity;

  const write = (positions: Positions) => {
    lastWrite = clock.now();
    // A layout that cannot be saved is laid out again next time; nothing else depends on it.
    store.setMeta(key, positions).catch(() => undefined);
  };
  const stopTimer = () => {
    if (timer !== null) clock.clearTimeout(timer);
    timer = null;
  };
  const flush = () => {
    stopTimer();
    if (pending === null) return;
    const positions = pending;
    pending = null;
    write(positions);
  };
  const cancel = () => {
    stopTimer();
    pending = null;
  };

  return {
    save(positions) {
      pending = positions;
      if (timer !== null) return;
      const now = clock.now();
      const at = Math.max(now + SAVE_DELAY_MS, lastWrite + SAVE_SPACING_MS);
      timer = clock.setTimeout(flush, at - now);
    },
    flush,
    cancel,
    clear() {
      cancel();
      write({});
    },
  };
}

/** The saved positions, without entries that are not finite points; empty when nothing usable is stored. */
export async function loadLayout(store: Pick<LocalStore, 'getMeta'>, workspaceId: string): Promise<Positions> {
  let value: unknown;
  try {
    value = await store.getMeta(layoutKey(workspaceId));
  } catch {
    return {};
  }
  const positions: Positions = {};
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return positions;
  for (const [id, point] of Object.entries(value)) if (isPoint(point)) positions[id] = [point[0], point[1]];
  return positions;
}
