// Asking the browser to keep this site's storage when space runs low: without it a browser may clear the local
// store, where every note lives. Inside the desktop host nothing is asked (the host keeps its own copy).
import { isNativeApp } from '../platform/load';

export interface PersistenceHost {
  native: boolean;
  storage?: Pick<StorageManager, 'persist' | 'persisted'>;
}

export interface Persistence {
  /** Whether the storage is persistent: null while undetermined. */
  persistent(): boolean | null;
  requesting(): boolean;
  /** True once persistent, false when refused (or inside the host), null while another request still runs. */
  request(): Promise<boolean | null>;
  /** Asks once for the life of the page (new pages, new workspaces); later calls do nothing. */
  askOnce(): void;
}

export function createPersistence(host: () => PersistenceHost): Persistence {
  let persistent: boolean | null = null;
  let requesting = false;
  let asked = false;

  async function request(): Promise<boolean | null> {
    const { native, storage } = host();
    if (native) return false;
    if (requesting) return null;
    requesting = true;
    let granted = false;
    try {
      granted = Boolean(storage && ((await storage.persisted?.()) || (await storage.persist?.())));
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
    askOnce() {
      if (asked) return;
      asked = true;
      void request();
    },
  };
}

export const persistence = createPersistence(() => ({
  native: isNativeApp(),
  storage: typeof navigator !== 'undefined' ? navigator.storage : undefined,
}));

/** Browsers that ask without a prompt at start: those with user-agent client hints, and Apple's. */
export function asksAtStart(browser: { userAgentData?: unknown; vendor?: string }): boolean {
  return browser.userAgentData !== undefined || (browser.vendor ?? '').includes('Apple');
}

let askedAtStart = false;

/** The booted frame's request, once per page load, outside the host and only where it shows no prompt. */
export function requestPersistenceAtStart(): void {
  if (askedAtStart || isNativeApp() || typeof navigator === 'undefined') return;
  askedAtStart = true;
  if (asksAtStart(navigator as Navigator & { userAgentData?: unknown })) void persistence.request();
}

/** For tests: a fresh page load. */
export function resetPersistenceAtStartForTests(): void {
  askedAtStart = false;
}
