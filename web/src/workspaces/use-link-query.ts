// A store query over the link index kept fresh while a screen shows it: the graph's edges, a page's backlinks.
import { useEffect, useRef, useState } from 'react';
import type { LocalStore, LocalStoreHandle } from '../store/client/local-store';

export interface LinkQueryOptions {
  /** While false nothing is loaded (a closed section). */
  enabled?: boolean;
  /** Quiet time after the last link notice of the workspace before the reload. */
  delayMs: number;
  focusSeq: boolean;
  /** A change of it loads again at once. */
  reloadKey?: unknown;
}

export interface Loaded<T> {
  value: T;
  loaded: boolean;
}

/**
 * A store query kept fresh: loaded at once, again after the workspace's link notices settle and, when `focusSeq`
 * is set, when the window comes back with a newer link sequence (the query records the sequence it read). Loads
 * never overlap (a request during one runs once more after it) and a failed load keeps the previous value.
 */
export function useLinkQuery<T>(
  store: Pick<LocalStore, 'linksSeq'>,
  handle: Pick<LocalStoreHandle, 'onLinksChanged'>,
  workspaceId: string,
  initial: T,
  query: (seq: { current: number | null }) => Promise<T>,
  options: LinkQueryOptions,
): Loaded<T> {
  const [state, setState] = useState<Loaded<T>>({ value: initial, loaded: false });
  const seq = useRef<number | null>(null);
  const run = useRef(query);
  run.current = query;
  const { enabled = true, delayMs, focusSeq, reloadKey } = options;

  useEffect(() => {
    if (!enabled) return;
    let closed = false;
    let busy = false;
    let again = false;
    let timer: ReturnType<typeof setTimeout> | null = null;

    const load = async () => {
      if (busy) {
        again = true;
        return;
      }
      busy = true;
      try {
        const value = await run.current(seq);
        if (!closed) setState({ value, loaded: true });
      } catch {
        if (!closed) setState((previous) => ({ ...previous, loaded: true }));
      } finally {
        busy = false;
        if (again && !closed) {
          again = false;
          void load();
        }
      }
    };

    const stopLinks = handle.onLinksChanged((changed) => {
      if (changed !== workspaceId) return;
      if (timer) clearTimeout(timer);
      timer = setTimeout(() => void load(), delayMs);
    });
    const onFocus = async () => {
      try {
        const current = await store.linksSeq(workspaceId);
        if (!closed && current !== seq.current) void load();
      } catch {
        // the next focus asks again
      }
    };
    if (focusSeq) window.addEventListener('focus', onFocus);
    void load();
    return () => {
      closed = true;
      if (timer) clearTimeout(timer);
      stopLinks();
      if (focusSeq) window.removeEventListener('focus', onFocus);
    };
  }, [store, handle, workspaceId, enabled, delayMs, focusSeq, reloadKey]);

  return state;
}

