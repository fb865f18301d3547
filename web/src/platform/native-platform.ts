// The web application's one door to its host. Every caller treats a missing platform (null) as a plain browser.
// Members exist only for what the host backs; a failed call rejects with `HostError` (host-error.ts).
import type { StorageConnection } from '../store/protocol';

export type Unsubscribe = () => void;

export interface NativeFileDrop {
  x: number;
  y: number;
  files: File[];
}

export interface TokenStore {
  get(): Promise<string | null>;
  set(token: string): Promise<void>;
  clear(): Promise<void>;
}

export interface NativePlatform {
  kind: 'desktop';
  tokenStore: TokenStore;
  onPause(hook: () => unknown): Unsubscribe;
  onCloseRequested(hook: () => unknown): Unsubscribe;
  openExternal(url: string): Promise<void>;
  saveFile(name: string, blob: Blob): Promise<void>;
  /** The window's chrome follows the application's theme; best effort. */
  setWindowTheme(theme: 'light' | 'dark'): void;
  /** Shows and focuses the window once the first screen is drawn; best effort. */
  showWindow(): void;
  minimize(): void;
  storage(): Promise<StorageConnection>;
  onFileDrop(listener: (drop: NativeFileDrop) => void): Unsubscribe;
  isOnline(): boolean;
  onNetworkChange(listener: (online: boolean) => void): Unsubscribe;
}
