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

/** One sign-in in the system browser: the callback's query parameters, or null when it ended without one. */
export interface BrowserSignIn {
  result: Promise<URLSearchParams | null>;
  cancel(): void;
}

/** A newer release the host's update check found. */
export interface UpdateInfo {
  version: string;
  notes: string | null;
  /** False where something else (a system package) updates the program: the notice offers the download page. */
  canInstall: boolean;
}

/** One message per downloaded chunk; `total` is null when the answer gave no plain length. */
export interface UpdateProgress {
  downloaded: number;
  total: number | null;
}

export interface Updates {
  check(): Promise<UpdateInfo | null>;
  /** Downloads, verifies and installs; on success the program restarts and the promise never settles. */
  install(onProgress: (progress: UpdateProgress) => void): Promise<void>;
}

export interface NativePlatform {
  kind: 'desktop';
  tokenStore: TokenStore;
  /** The AI provider's API key in the system's credential store; absent where the host keeps none. */
  aiKeyStore?: TokenStore;
  onPause(hook: () => unknown): Unsubscribe;
  onCloseRequested(hook: () => unknown): Unsubscribe;
  openExternal(url: string): Promise<void>;
  saveFile(name: string, blob: Blob): Promise<void>;
  /** The picture on the system clipboard as PNG, or null when it holds none. */
  readClipboardImage?(): Promise<Blob | null>;
  /** The window's chrome follows the application's theme; best effort. */
  setStatusBar(theme: 'light' | 'dark'): void;
  /** Shows and focuses the window once the first screen is drawn; best effort. */
  hideSplash(): void;
  minimize(): void;
  storage(): Promise<StorageConnection>;
  onFileDrop(listener: (drop: NativeFileDrop) => void): Unsubscribe;
  isOnline(): boolean;
  onNetworkChange(listener: (online: boolean) => void): Unsubscribe;
  /**
   * Opens the address `buildUrl` makes of the host's loopback return address in the system browser and waits for
   * the browser to come back there. Only a callback carrying `state` is taken; others are turned away by the host.
   */
  signInInBrowser?(buildUrl: (returnUrl: string) => string, state: string): BrowserSignIn;
  /** For a platform that delivers the browser's callback through a route of its own; the desktop host has none. */
  onAuthCallback?(listener: (params: URLSearchParams) => void): Unsubscribe;
  /** Absent where the host has no updater. */
  updates?: Updates;
}
