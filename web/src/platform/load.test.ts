import { afterEach, describe, expect, it, vi } from 'vitest';
import type { HostBridge } from './bridge';
import { getNativePlatform, isNativeApp, loadNativePlatform, resetNativePlatformForTests } from './load';

const bridge: HostBridge = {
  invoke: vi.fn(async () => null),
  listen: vi.fn(async () => () => {}),
};

afterEach(() => resetNativePlatformForTests());

describe('loadNativePlatform', () => {
  it('gives no platform before loading', () => {
    expect(getNativePlatform()).toBeNull();
    expect(isNativeApp()).toBe(false);
  });

  it('builds the desktop adapter inside the host and keeps it', async () => {
    const loaded = await loadNativePlatform({ isNativeHost: () => true, bridge: async () => bridge });
    expect(loaded?.kind).toBe('desktop');
    expect(getNativePlatform()).toBe(loaded);
    expect(isNativeApp()).toBe(true);
    expect(await loadNativePlatform({ isNativeHost: () => true, bridge: async () => bridge })).toBe(loaded);
  });

  it('runs as a plain browser page when the desktop build is opened outside the host', async () => {
    const load = vi.fn(async () => bridge);
    expect(await loadNativePlatform({ isNativeHost: () => false, bridge: load })).toBeNull();
    expect(load).not.toHaveBeenCalled();
    expect(isNativeApp()).toBe(false);
  });

  it('loads nothing in the browser build', async () => {
    expect(await loadNativePlatform()).toBeNull();
  });
});
