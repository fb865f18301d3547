// The record of a browser sign-in under way, kept in localStorage so that a callback delivered to a new page load
// (a platform with its own callback route) still finds its verifier. An empty text in the key means none.
import { APP_GOOGLE_PENDING_KEY } from '../model/names/storage-keys';

export const APP_GOOGLE_TTL_MS = 600_000;

export type AppGooglePurpose = 'sign-in' | 'reauth';

export interface AppGooglePending {
  verifier: string;
  state: string;
  server: string;
  purpose: AppGooglePurpose;
  userId?: string;
  returnTo: string;
  expiresAt: number;
}

/** Only a record of the right shape counts; anything else reads as none. */
export function parseAppGooglePending(text: string | null): AppGooglePending | null {
  if (!text) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  const record = value as Partial<AppGooglePending> | null;
  if (typeof record !== 'object' || record === null) return null;
  const texts = [record.verifier, record.state, record.server, record.returnTo];
  if (texts.some((field) => typeof field !== 'string')) return null;
  if (typeof record.expiresAt !== 'number' || Number.isNaN(record.expiresAt)) return null;
  if (record.purpose !== 'sign-in' && record.purpose !== 'reauth') return null;
  return record as AppGooglePending;
}

export function readAppGooglePending(): AppGooglePending | null {
  try {
    return parseAppGooglePending(localStorage.getItem(APP_GOOGLE_PENDING_KEY));
  } catch {
    return null;
  }
}

export function writeAppGooglePending(record: AppGooglePending): void {
  localStorage.setItem(APP_GOOGLE_PENDING_KEY, JSON.stringify(record));
}

/** Removes the record only while it is still the attempt's with this state: a newer attempt keeps its own. */
export function clearAppGooglePending(state?: string): void {
  try {
    const stored = readAppGooglePending();
    if (state === undefined || !stored || stored.state === state) localStorage.setItem(APP_GOOGLE_PENDING_KEY, '');
  } catch {
    // storage blocked: there is nothing to remove either
  }
}

/** Whether a record may still be exchanged: within its ten minutes, and for the server that is connected now. */
export function isUsablePending(record: AppGooglePending, server: string | null, now = Date.now()): 'ok' | 'expired' | 'other-server' {
  if (record.expiresAt <= now) return 'expired';
  if (record.server !== server) return 'other-server';
  return 'ok';
}
