// The page's one update store: the last check's answer, its error and time, and whether the person put the offer
// aside. In memory only, so a dismissed offer comes back at the next start once a check finds it again. Without the
// host's `updates` member every call here settles at once and changes nothing.
import type { UpdateInfo, Updates } from '../platform/native-platform';
import { getNativePlatform } from '../platform/load';

export interface UpdateCheckState {
  checking: boolean;
  available: UpdateInfo | null;
  lastError: string | null;
  lastChecked: number | null;
  dismissed: boolean;
}

const INITIAL: UpdateCheckState = { checking: false, available: null, lastError: null, lastChecked: null, dismissed: false };

let state: UpdateCheckState = INITIAL;
let running: Promise<void> | null = null;
const listeners = new Set<() => void>();
let source: () => Updates | undefined = () => getNativePlatform()?.updates;
let clock: () => number = () => Date.now();

function change(next: Partial<UpdateCheckState>) {
  state = { ...state, ...next };
  for (const listener of [...listeners]) listener();
}

export function getUpdateState(): UpdateCheckState {
  return state;
}

export function subscribeUpdateState(listener: () => void): () => void {
  listeners.add(listener);
  return () => void listeners.delete(listener);
}

export function updatesMember(): Updates | undefined {
  return source();
}

/** The text a failed call is shown with: a non-empty thrown text, else a non-empty message, else the fallback. */
export function failureText(error: unknown, fallback: string): string {
  if (typeof error === 'string' && error !== '') return error;
  if (error instanceof Error && error.message !== '') return error.message;
  return fallback;
}

/** Runs a check; one at a time in the page, and the promise never rejects. */
export function checkNow(): Promise<void> {
  const updates = source();
  if (!updates) return Promise.resolve();
  if (running) return running;
  change({ checking: true });
  running = (async () => {
    try {
      const answer = await updates.check();
      const before = state;
      change({
        checking: false,
        lastError: null,
        lastChecked: clock(),
        available: answer,
        // A dismissal lasts for one version: a newer one, or none, clears it.
        dismissed: answer !== null && before.dismissed && before.available?.version === answer.version,
      });
    } catch (error) {
      change({ checking: false, lastChecked: clock(), lastError: failureText(error, 'The update check failed') });
    } finally {
      running = null;
    }
  })();
  return running;
}

export function dismissUpdate(): void {
  change({ dismissed: true });
}

export function undismissUpdate(): void {
  change({ dismissed: false });
}

/** Tests only: a fresh store over the given member and clock. */
export function resetUpdateStateForTests(updates: Updates | undefined, now: () => number = () => Date.now()): void {
  state = INITIAL;
  running = null;
  listeners.clear();
  source = () => updates;
  clock = now;
}
