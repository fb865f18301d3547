// Whether keys are written for an Apple system, where Mod is Command.

export function isApplePlatform(platformText: string): boolean {
  return /Mac|iPhone|iPad/.test(platformText);
}

/** This browser's answer, reading the user agent where the platform is empty. */
export const isApple = (): boolean => typeof navigator !== 'undefined' && isApplePlatform(navigator.platform || navigator.userAgent);
