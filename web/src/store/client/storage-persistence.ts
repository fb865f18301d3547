// Asking the browser to keep this site's storage when space runs low: without it a browser may clear the local
// store, where every note lives. Inside the desktop host nothing is asked (the host keeps its own copy); the
// callers say whether they run there, as this layer knows nothing of the host.

export interface PersistenceHost {
  native: boolean;
  storage?: Pick<StorageManager, 'persist' | 'persisted'>;
}

export interface Persistence {
  /** Whether the storage is persistent: null while undetermined. */
  persistent(): boolean | null;
  requesting(): boolean;
  /** True once persistent, false when refused (or inside the host), null while another request still runs. */
  request(native: boolean): Promise<boolean | null>;
  /** Asks once for the life of the page (new pages, new workspaces); later calls do nothing. */
  askOnce(native: boolean): void;
}

export function createPersistence(storage: () => PersistenceHost['storage']): Persistence {
  let persistent: boolean | null = null;
  let requesting = false;
  let asked = false;

  async function request(native: boolean): Promise<boolean | null> {
    if (native) return false;
    const manager = storage();
    if (requesting) return null;
    requesting = true;
    let granted = false;
    try {
      granted = Boolean(manager && ((await manager.persisted?.()) || (await manager.persist?.())));
    } catch {
      granted = false;
    } finally {
      requesting = false;
    }
    if (granted) persistent = true;
    // A refusal after an earlier grant does not take the grant back.
    else if (persistent === null) persistent = false;
    return granted;
  }

  return {
    persistent: () => persistent,
    requesting: () => requesting,
    request,
    askOnce(native) {
      if (asked) return;
      asked = true;
      void request(native);
    },
  };
}

export const persistence = createPersistence(() => (typeof navigator !== 'undefined' ? navigator.storage : undefined));

/** Browsers that ask without a prompt at start: those with user-agent client hints, and Apple's. */
export function asksAtStart(browser: { userAgentData?: unknown; vendor?: string }): boolean {
  return browser.userAgentData !== undefined || (browser.vendor ?? '').includes('Apple');
}

let askedAtStart = false;

/** The booted frame's request, once per page load, outside the host and only where it shows no prompt. */
export function requestPersistenceAtStart(native: boolean): void {
  if (askedAtStart || native || typeof navigator === 'undefined') return;
  askedAtStart = true;
  if (asksAtStart(navigator as Navigator & { userAgentData?: unknown })) void persistence.request(native);
}

/** For tests: a fresh page load. */
export function resetPersistenceAtStartForTests(): void {
  askedAtStart = false;
}

export const PROTECT_AGAIN_AFTER_MS = 2_592_000_000;

/** The protect-notes banner's rule: only where the browser said the storage is not persistent, and not again
 * within 30 days of a dismissal. */
export function offerProtection(
  { persisted, dismissedAt, now }: { persisted: boolean | null; dismissedAt: number | null; now: number },
  native: boolean,
): boolean {
  if (native || persisted !== false) return false;
  return dismissedAt === null || now - dismissedAt >= PROTECT_AGAIN_AFTER_MS;
}
