// Where the sync engine hears that the network or the tab's visibility changed: the host's network state inside
// the desktop host (its own view is better than the webview's), the browser's events elsewhere.

export type SyncEnvEvent = 'online' | 'offline' | 'visible' | 'hidden';

export interface SyncEnv {
  isOnline(): boolean;
  isVisible(): boolean;
  subscribe(listener: (event: SyncEnvEvent) => void): () => void;
}

export interface NetworkSource {
  isOnline(): boolean;
  onNetworkChange(listener: (online: boolean) => void): () => void;
}

export function browserSyncEnv(network?: NetworkSource | null): SyncEnv {
  return {
    isOnline: () => (network ? network.isOnline() : navigator.onLine),
    isVisible: () => document.visibilityState !== 'hidden',
    subscribe(listener) {
      const onVisibility = () => listener(document.visibilityState === 'hidden' ? 'hidden' : 'visible');
      document.addEventListener('visibilitychange', onVisibility);
      let stopNetwork: () => void;
      if (network) {
        stopNetwork = network.onNetworkChange((online) => listener(online ? 'online' : 'offline'));
      } else {
        const up = () => listener('online');
        const down = () => listener('offline');
        window.addEventListener('online', up);
        window.addEventListener('offline', down);
        stopNetwork = () => {
          window.removeEventListener('online', up);
          window.removeEventListener('offline', down);
        };
      }
      return () => {
        document.removeEventListener('visibilitychange', onVisibility);
        stopNetwork();
      };
    },
  };
}
