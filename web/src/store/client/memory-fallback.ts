// Where the in-memory store takes over when the page cannot keep a persistent one. The shell shows the handle's
// memory mode, so the user knows their notes last only as long as the page.
import { MemoryStore } from '../memory/memory-store';
import type { LocalStoreHandle, StoreStartup } from './local-store';

const nothing = () => () => {};
// The shell reads states through useSyncExternalStore, which needs the same object on every read.
const READY: StoreStartup = { phase: 'ready' };

export function openMemoryFallback(reason: string): LocalStoreHandle {
  const store = new MemoryStore();
  return {
    store,
    mode: 'memory',
    fallbackReason: reason,
    role: () => 'owner',
    onRoleChange: nothing,
    paused: () => false,
    onPausedChange: nothing,
    eviction: () => 'ok',
    onEvictionChange: nothing,
    checkEviction: async () => {},
    startup: () => READY,
    onStartupChange: nothing,
    mirror: () => null,
    onMirrorChange: nothing,
    onLinksChanged: (listener) => store.onLinksChanged(listener),
    flushMirror: async () => true,
    close: () => {},
  };
}
