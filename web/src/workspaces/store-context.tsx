// The open store and the workspace registry over it, for every screen inside the gate.
import { createContext, useContext, useSyncExternalStore, type ReactNode } from 'react';
import type { WorkspaceRegistry } from '../documents/workspace-registry';
import type { LocalStoreHandle } from '../store/client/local-store';

export interface StoreContextValue {
  ctx: LocalStoreHandle;
  workspaces: WorkspaceRegistry;
}

const StoreContext = createContext<StoreContextValue | null>(null);

export function StoreProvider({ value, children }: { value: StoreContextValue; children: ReactNode }) {
  return <StoreContext.Provider value={value}>{children}</StoreContext.Provider>;
}

export function useStore(): StoreContextValue {
  const value = useContext(StoreContext);
  if (!value) throw new Error('useStore must be used within a StoreProvider');
  return value;
}

/** One of the handle's states, following its changes. */
export function useHandleState<T>(get: () => T, subscribe: (listener: (value: T) => void) => () => void): T {
  return useSyncExternalStore(subscribe, get, get);
}
