// Where the in-memory store takes over when the page cannot keep a persistent one. The shell shows the handle's
// memory mode, so the user knows their notes last only as long as the page.
import { MemoryStore } from '../memory/memory-store';
import type { LocalStoreHandle } from './local-store';

const nothing = () => () => {};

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
    startup: () => ({ phase: 'ready' }),
    onStartupChange: nothing,
    mirror: () => null,
    onMirrorChange: nothing,
    onLinksChanged: (listener) => store.onLinksChanged(listener),
    flushMirror: async () => true,
    close: () => {},
  };
}
