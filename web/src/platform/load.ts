// Loads the platform adapter once, before the first render. The desktop build carries the desktop adapter, but
// the host is also detected at run time: the same build opened in a plain browser runs as a browser page.
import * as bridge from './bridge';
import type { HostBridge } from './desktop-platform';
import type { NativePlatform } from './native-platform';

let platform: NativePlatform | null = null;

export interface PlatformLoader {
  isNativeHost(): boolean;
  bridge(): Promise<HostBridge>;
}

async function hostBridge(): Promise<HostBridge> {
  return {
    invoke: (command, args, options) => bridge.invoke(command, args, options),
    async listen(event, handler) {
      const unlisten = await bridge.listen(event, (delivered) => handler(delivered.payload));
      return () => void unlisten().catch(() => {});
    },
    channel: (onMessage) => new bridge.Channel(onMessage),
  };
}

const desktopLoader: PlatformLoader = {
  isNativeHost: bridge.isNativeHost,
  bridge: hostBridge,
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

export function isNativeApp(): boolean {
  return platform?.kind === 'desktop' || platform?.kind === 'android';
}

/** Forgets the loaded adapter; for tests only. */
export function resetNativePlatformForTests(): void {
  platform = null;
}
