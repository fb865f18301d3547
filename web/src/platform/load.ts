// Loads the platform adapter once, before the first render. The desktop build carries the desktop adapter, but
// the host is also detected at run time: the same build opened in a plain browser runs as a browser page.
import { hostBridge, isNativeHost, type HostBridge } from './bridge';
import type { NativePlatform } from './native-platform';

let platform: NativePlatform | null = null;

export interface PlatformLoader {
  isNativeHost(): boolean;
  bridge(): Promise<HostBridge>;
}

const desktopLoader: PlatformLoader = {
  isNativeHost,
  bridge: async () => hostBridge,
};

export async function loadNativePlatform(loader: PlatformLoader | null = __NORVANE_DESKTOP__ ? desktopLoader : null): Promise<NativePlatform | null> {
  if (platform || !loader || !loader.isNativeHost()) return platform;
  const { createDesktopPlatform } = await import('./desktop-platform');
  platform = createDesktopPlatform(await loader.bridge());
  return platform;
}

export function getNativePlatform(): NativePlatform | null {
  return platform;
}

/** True once the adapter of a native host is loaded; the desktop host is the only one. */
export function isNativeApp(): boolean {
  return platform?.kind === 'desktop';
}

/** Forgets the loaded adapter; for tests only. */
export function resetNativePlatformForTests(): void {
  platform = null;
}
