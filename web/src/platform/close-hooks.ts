// What the application does when the host pauses or closes it. The host waits 5 s at most, so the close hook keeps
// to a budget: documents get up to 1500 ms, and the mirror whatever is left of 4500 ms, so that `close_ready`
// still reaches the host before its own fallback ends the process.
import type { NativePlatform, Unsubscribe } from './native-platform';

export const DOCUMENTS_BUDGET_MS = 1500;
export const CLOSE_BUDGET_MS = 4500;

export interface Flushable {
  flush(): Promise<unknown>;
}

export interface FlushTargets {
  /** Writers of sealed documents; they flush before the document managers, whose writes they feed. */
  sealedWriters(): Iterable<Flushable>;
  docManagers(): Iterable<Flushable>;
}

export interface HookOptions {
  platform: Pick<NativePlatform, 'onPause' | 'onCloseRequested'>;
  flushMirror(timeoutMs?: number): Promise<boolean>;
  targets: FlushTargets;
  /** Where "hidden" is watched; the pause action also runs then. */
  visibility?: Pick<Document, 'addEventListener' | 'removeEventListener' | 'visibilityState'> | null;
  now?: () => number;
}

export async function flushAll(targets: Iterable<Flushable>): Promise<void> {
  await Promise.allSettled([...targets].map((target) => Promise.resolve().then(() => target.flush())));
}

/** Resolves when the work is done or the time is up, whichever comes first; the work itself goes on. */
function atMost(work: Promise<unknown>, ms: number): Promise<void> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<void>((resolve) => (timer = setTimeout(resolve, ms)));
  return Promise.race([work.then(() => {}, () => {}), limit]).finally(() => clearTimeout(timer));
}

export function pauseAction(options: Pick<HookOptions, 'flushMirror' | 'targets'>): () => Promise<void> {
  return async () => {
    await flushAll(options.targets.sealedWriters());
    await options.flushMirror().catch(() => false);
  };
}

export function closeHook(options: Pick<HookOptions, 'flushMirror' | 'targets' | 'now'>): () => Promise<void> {
  const now = options.now ?? Date.now;
  return async () => {
    const started = now();
    const documents = (async () => {
      await flushAll(options.targets.sealedWriters());
      await flushAll(options.targets.docManagers());
    })();
    await atMost(documents, DOCUMENTS_BUDGET_MS);
    const left = Math.max(0, CLOSE_BUDGET_MS - (now() - started));
    await options.flushMirror(left).catch(() => false);
  };
}

/** Installs both hooks and the hidden-page pause; the returned function removes all three. */
export function installNativeHooks(options: HookOptions): Unsubscribe {
  const onPause = pauseAction(options);
  const offPause = options.platform.onPause(onPause);
  const offClose = options.platform.onCloseRequested(closeHook(options));
  const visibility = options.visibility;
  const onHidden = () => {
    if (visibility?.visibilityState === 'hidden') void onPause();
  };
  visibility?.addEventListener('visibilitychange', onHidden);
  return () => {
    offPause();
    offClose();
    visibility?.removeEventListener('visibilitychange', onHidden);
  };
}
