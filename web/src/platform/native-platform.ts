// The web application's one door to its host. Every caller treats a missing platform (null) as a plain browser.
import type { StorageConnection } from '../store/protocol';

export type Unsubscribe = () => void;

export interface UpdateInfo {
  version: string;
  notes: string;
  canInstall: boolean;
}

export interface UpdateProgress {
  downloaded: number;
  total: number | null;
}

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

export interface BrowserSignIn {
  result: Promise<URLSearchParams | null>;
  cancel(): void;
}

export interface NativePlatform {
  kind: 'desktop' | 'android';
  tokenStore: TokenStore;
  onShare(listener: (shared: { title?: string; text?: string; url?: string }) => void): Unsubscribe;
  onBackButton(listener: () => boolean): Unsubscribe;
  onKeyboard(listener: (visible: boolean) => void): Unsubscribe;
  onAuthCallback?(listener: (params: URLSearchParams) => void): Unsubscribe;
  onPause(hook: () => unknown): Unsubscribe;
  onCloseRequested(hook: () => unknown): Unsubscribe;
  openExternal(url: string): Promise<void>;
  saveFile(name: string, blob: Blob): Promise<void>;
  setStatusBar(theme: 'light' | 'dark'): void;
  hideSplash(): void;
  minimize(): void;
  storage(): Promise<StorageConnection>;
  updates?: {
    check(): Promise<UpdateInfo | null>;
    install(onProgress: (progress: UpdateProgress) => void): Promise<void>;
  };
  signInInBrowser(buildUrl: (returnUrl: string) => string): BrowserSignIn;
  onFileDrop(listener: (drop: NativeFileDrop) => void): Unsubscribe;
  isOnline(): boolean;
  onNetworkChange(listener: (online: boolean) => void): Unsubscribe;
}
