// The platform the connection sees in tests; test files mock '../platform/load' with this module.
import type { NativePlatform } from '../../platform/native-platform';

export const current: { platform: NativePlatform | null } = { platform: null };

export function getNativePlatform(): NativePlatform | null {
  return current.platform;
}

export function isNativeApp(): boolean {
  return current.platform?.kind === 'desktop';
}
