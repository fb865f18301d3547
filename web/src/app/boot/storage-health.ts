// The storage-health check runs before the local store is opened: browsers may delete a site's storage without a
// word, and opening a fresh empty store in its place would look like the user's notes vanished and then invite new
// notes that the next restart deletes too. The cookie and the "qb:store" marker survive that deletion in different
// browsers; comparing them with the store id the probe found tells a first start from a lost store.
import { RESTART_OK_KEY, STORE_MARKER_KEY } from '../../model/names/storage-keys';
import type { ProbedStore } from '../../store/client/local-store';
import type { CookieJar } from './store-cookie';

export const DELETED_COOKIE = 'deleted';

export type CookieState = { kind: 'id'; value: string } | { kind: 'none' } | { kind: 'blocked' };

export interface HealthInput {
  chromium: boolean;
  storeId?: string;
  cookie: CookieState;
  marker: string | null;
  restartOk: string | null;
}

export type StorageHealth =
  | { kind: 'start'; lostNotice: boolean; writeCookie: boolean; hello: boolean }
  | { kind: 'restart' }
  | { kind: 'restart-deleted' }
  | { kind: 'cannot-check' };

export function decideStorageHealth({ chromium, storeId, cookie, marker, restartOk }: HealthInput): StorageHealth {
  if (!storeId) {
    // Chromium keeps cookies across an eviction, so a cookie without a readable store means we cannot rule it out.
    if (chromium && cookie.kind === 'id') return { kind: 'cannot-check' };
    return { kind: 'start', lostNotice: false, writeCookie: false, hello: false };
  }
  if (cookie.kind === 'id' && cookie.value !== storeId && chromium) return { kind: 'restart' };
  const markerOther = marker !== null && marker !== storeId;
  if (markerOther && cookie.kind === 'blocked' && chromium && restartOk !== storeId) return { kind: 'restart' };
  return {
    kind: 'start',
    lostNotice: markerOther,
    writeCookie: !(cookie.kind === 'id' && cookie.value === storeId) && cookie.kind !== 'blocked',
    hello: true,
  };
}

export type HealthOutcome =
  | { kind: 'start'; probed: ProbedStore; decision: Extract<StorageHealth, { kind: 'start' }> }
  | { kind: 'restart'; storeId: string }
  | { kind: 'restart-deleted' }
  | { kind: 'cannot-check' };

export interface HealthOptions {
  probe: () => Promise<ProbedStore>;
  chromium: boolean;
  cookies: CookieJar;
  /** Where "qb:store" and "qb:restart-ok" are read; localStorage in the application. */
  storage?: Pick<Storage, 'getItem'> | null;
  tries?: number;
  retryDelayMs?: number;
}

function readKey(storage: Pick<Storage, 'getItem'> | null | undefined, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export async function checkStorageHealth(options: HealthOptions): Promise<HealthOutcome> {
  const { probe, chromium, cookies, tries = 3, retryDelayMs = 150 } = options;
  const storage = options.storage === undefined ? globalThis.localStorage : options.storage;
  if (chromium && cookies.read() === DELETED_COOKIE) return { kind: 'restart-deleted' };

  let probed = await probe();
  let cookieValue = cookies.read();
  // A store that is there but whose id is not written yet (another tab is creating it) reads as no id for a moment.
  for (let made = 1; cookieValue !== null && probed.persistent && !probed.storeId && made < tries; made++) {
    probed.discard();
    await sleep(retryDelayMs);
    probed = await probe();
    cookieValue = cookies.read();
  }

  const storeId = probed.persistent ? probed.storeId : undefined;
  const cookie: CookieState =
    cookieValue !== null ? { kind: 'id', value: cookieValue } : cookies.works() ? { kind: 'none' } : { kind: 'blocked' };
  const decision = decideStorageHealth({
    chromium,
    storeId,
    cookie,
    marker: readKey(storage, STORE_MARKER_KEY),
    restartOk: readKey(storage, RESTART_OK_KEY),
  });

  if (decision.kind === 'start') {
    if (decision.writeCookie && storeId) cookies.write(storeId);
    return { kind: 'start', probed, decision };
  }
  probed.discard();
  if (decision.kind === 'restart') return storeId ? { kind: 'restart', storeId } : { kind: 'cannot-check' };
  return decision;
}
