// The automatic check, once 10 s after mounting and then every 24 h while the setting is on, and the hook that
// gives the store with the setting. The setting lives in local storage; a read or write that throws is ignored
// (the check then counts as on).
import { useCallback, useEffect, useSyncExternalStore } from 'react';
import { checkNow, getUpdateState, subscribeUpdateState, updatesMember, type UpdateCheckState } from './update-state';

export const AUTO_CHECK_KEY = 'norvane:auto-update-check';
export const FIRST_CHECK_MS = 10_000;
export const CHECK_EVERY_MS = 86_400_000;

const settingListeners = new Set<() => void>();

export function readAutoCheck(): boolean {
  try {
    return localStorage.getItem(AUTO_CHECK_KEY) !== '0';
  } catch {
    return true;
  }
}

export function setAutoCheck(on: boolean): void {
  try {
    localStorage.setItem(AUTO_CHECK_KEY, on ? '1' : '0');
  } catch {
    // the setting then stays as it was for this page
  }
  for (const listener of [...settingListeners]) listener();
}

function subscribeAutoCheck(listener: () => void): () => void {
  settingListeners.add(listener);
  return () => void settingListeners.delete(listener);
}

export function useAutoCheckSetting(): boolean {
  return useSyncExternalStore(subscribeAutoCheck, readAutoCheck, readAutoCheck);
}

export function useUpdateCheck(): UpdateCheckState & {
  autoCheck: boolean;
  setAutoCheck: (on: boolean) => void;
  checkNow: () => Promise<void>;
} {
  const state = useSyncExternalStore(subscribeUpdateState, getUpdateState, getUpdateState);
  const autoCheck = useAutoCheckSetting();
  const set = useCallback((on: boolean) => setAutoCheck(on), []);
  return { ...state, autoCheck, setAutoCheck: set, checkNow };
}

export function useAutoUpdateCheck(): void {
  const autoCheck = useAutoCheckSetting();
  const present = updatesMember() !== undefined;
  useEffect(() => {
    if (!present || !autoCheck) return;
    let every: ReturnType<typeof setInterval> | undefined;
    const first = setTimeout(() => {
      void checkNow();
      every = setInterval(() => void checkNow(), CHECK_EVERY_MS);
    }, FIRST_CHECK_MS);
    return () => {
      clearTimeout(first);
      if (every) clearInterval(every);
    };
  }, [present, autoCheck]);
}
