// The background reconciliation of an open server workspace: at once, whenever the page becomes visible and every
// five minutes, one pass at a time. A request during a pass asks for exactly one more pass after it; each pass
// checks afresh that the workspace still belongs to the signed-in account.
import type { LocalWorkspace } from '../documents/workspace-registry';

export const ACCESS_REFRESH_MS = 300_000;

export interface AccessRunnerOptions {
  isActive(): boolean;
  pass(): Promise<void>;
  intervalMs?: number;
  /** Calls `listener` whenever the page becomes visible; the document's visibility by default. */
  onVisible?: (listener: () => void) => () => void;
}

export interface AccessRunner {
  refresh(): void;
  stop(): void;
}

/** Whether reconciliation may run for this workspace in this session. */
export function runnerActive(info: LocalWorkspace, signedOut: boolean, sessionUserId: string | null): boolean {
  return info.server === true && !signedOut && sessionUserId !== null && info.accountId === sessionUserId;
}

function documentVisible(listener: () => void): () => void {
  if (typeof document === 'undefined') return () => {};
  const onChange = () => {
    if (document.visibilityState === 'visible') listener();
  };
  document.addEventListener('visibilitychange', onChange);
  return () => document.removeEventListener('visibilitychange', onChange);
}

export function startAccessRunner(options: AccessRunnerOptions): AccessRunner {
  let running = false;
  let again = false;
  let stopped = false;

  async function loop(): Promise<void> {
    running = true;
    try {
      do {
        again = false;
        if (stopped || !options.isActive()) break;
        try {
          await options.pass();
        } catch {
          // the next trigger tries again
        }
      } while (again && !stopped);
    } finally {
      running = false;
    }
  }

  function refresh(): void {
    if (stopped) return;
    if (running) again = true;
    else void loop();
  }

  const timer = setInterval(refresh, options.intervalMs ?? ACCESS_REFRESH_MS);
  const stopVisible = (options.onVisible ?? documentVisible)(refresh);
  refresh();
  return {
    refresh,
    stop() {
      stopped = true;
      clearInterval(timer);
      stopVisible();
    },
  };
}

/** The fields of an entry that access follows; a pass replaces the open entry only when one of them changed. */
export function sameAccess(a: LocalWorkspace, b: LocalWorkspace): boolean {
  return a.name === b.name && a.server === b.server && a.accountId === b.accountId && a.role === b.role && a.removed === b.removed;
}
