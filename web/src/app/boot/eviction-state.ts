// Inside the host a deleted working copy is not the end: the mirror on disk still has the notes. The screen says
// how far the last changes got, and the loop keeps pushing them until the mirror confirms.
import type { MirrorStatus } from '../../store/protocol';

export type MirrorSafety = 'saving' | 'failing' | 'lost' | 'safe';

export function mirrorSafety(status: MirrorStatus | null, flushed: boolean): MirrorSafety {
  if (status && (status.state === 'stopped' || status.state === 'off')) return 'lost';
  if (status?.saveError) return 'failing';
  if (flushed) return 'safe';
  return 'saving';
}

export const FLUSH_WAIT_MS = 5000;
export const FLUSH_RETRY_MS = 1000;

/** Flushes until one flush answers true, 1000 ms after each false; calls `onFlushed` then. Returns a stop function. */
export function keepFlushing(flushMirror: (timeoutMs: number) => Promise<boolean>, onFlushed: () => void): () => void {
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const round = async () => {
    if (stopped) return;
    const ok = await flushMirror(FLUSH_WAIT_MS).catch(() => false);
    if (stopped) return;
    if (ok) onFlushed();
    else timer = setTimeout(round, FLUSH_RETRY_MS);
  };
  void round();
  return () => {
    stopped = true;
    clearTimeout(timer);
  };
}
