// @vitest-environment happy-dom
import { useSyncExternalStore } from 'react';
import { describe, expect, it } from 'vitest';
import { reactRootPerTest } from '../../testing/react-root';
import { openMemoryFallback } from './memory-fallback';

const root = reactRootPerTest();

// As the shell reads them.
const useHandleState = <T,>(get: () => T, subscribe: (listener: (value: T) => void) => () => void) => useSyncExternalStore(subscribe, get, get);

describe('the memory fallback handle', () => {
  it('settles a screen that follows its states (each read gives the same value)', () => {
    const handle = openMemoryFallback('no locks');
    function Frame() {
      const startup = useHandleState(handle.startup, handle.onStartupChange);
      const eviction = useHandleState(handle.eviction, handle.onEvictionChange);
      const role = useHandleState(handle.role, handle.onRoleChange);
      return <p>{`${startup.phase} ${eviction} ${role} ${handle.mode}`}</p>;
    }
    root.render(<Frame />);
    expect(root.container.textContent).toBe('ready ok owner memory');
  });
});
