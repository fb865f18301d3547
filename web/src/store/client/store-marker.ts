// The store marker: "qb:store" names the last local store known healthy. A start that finds another store there
// knows the notes it had are gone (the notes-gone notice); a tab that sees its store deleted stops refreshing it.
import { STORE_MARKER_KEY } from '../../model/names/storage-keys';

interface Marker {
  id: string | undefined;
  healthy: boolean;
}

const marker: Marker = { id: undefined, healthy: false };
let noticeShown = false;
const noticeListeners = new Set<(shown: boolean) => void>();
let watching = false;

function write(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // storage that cannot be written keeps the old marker; the next start decides from the cookie alone
  }
}

function setNotice(shown: boolean): void {
  if (noticeShown === shown) return;
  noticeShown = shown;
  for (const listener of [...noticeListeners]) listener(shown);
}

export function setStoreMarker(id: string | undefined, showNotice: boolean): void {
  marker.id = id;
  marker.healthy = true;
  setNotice(showNotice);
  if (watching || typeof window === 'undefined') return;
  watching = true;
  // Another tab confirming this store settles the notice here too.
  window.addEventListener('storage', (event) => {
    if (event.key === STORE_MARKER_KEY && event.newValue !== null && event.newValue === marker.id) setNotice(false);
  });
}

export function markStoreUnhealthy(): void {
  marker.healthy = false;
}

export function refreshStoreMarker(): void {
  if (marker.healthy && !noticeShown && marker.id) write(STORE_MARKER_KEY, marker.id);
}

export function confirmStoreMarker(): void {
  if (marker.healthy && marker.id) write(STORE_MARKER_KEY, marker.id);
  setNotice(false);
}

/** All local data leaves the device: a later start is a first start, not a loss. */
export function clearStoreMarker(): void {
  try {
    if (marker.id && localStorage.getItem(STORE_MARKER_KEY) === marker.id) localStorage.removeItem(STORE_MARKER_KEY);
  } catch {
    // unreadable storage holds no marker to clear
  }
}

export function lostNoticeShown(): boolean {
  return noticeShown;
}

export function onLostNoticeChange(listener: (shown: boolean) => void): () => void {
  noticeListeners.add(listener);
  return () => noticeListeners.delete(listener);
}
