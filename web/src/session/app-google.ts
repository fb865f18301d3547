// Google sign-in in the system browser, the web half: a verifier that never leaves the application, a state that
// binds the callback to this attempt, the pending record between the two, and the exchange of the returned code.
// One attempt runs at a time; a new start cancels the one before.
import { appGoogleUrl, exchangeAppHandoff } from './app-handoff';
import {
  APP_GOOGLE_TTL_MS,
  clearAppGooglePending,
  isUsablePending,
  readAppGooglePending,
  writeAppGooglePending,
  type AppGooglePending,
  type AppGooglePurpose,
} from './app-google-pending';
import { getNativePlatform, getServerUrl } from './connection';
import { AuthRequestError } from './errors';
import { GOOGLE_FAILED, oauthErrorText } from './oauth-error-text';

export const SIGN_IN_EXPIRED = 'That sign-in expired. Try again.';
export const CANT_REACH_SERVER = "Can't reach the server. Check your connection and try again.";
export const TOO_MANY_TRIES = 'Too many tries. Wait a minute.';

export interface AppGoogleOptions {
  purpose: AppGooglePurpose;
  returnTo: string;
  /** Reauth only: the account that must sign in again, and the address Google suggests. */
  userId?: string;
  hint?: string;
}

/** A null message: the attempt ended without anything to tell (cancelled, declined, or not this attempt's answer). */
export type AppGoogleOutcome = { ok: true; purpose: AppGooglePurpose; userId: string | null; returnTo: string } | { ok: false; message: string | null };

const failed = (message: string | null = GOOGLE_FAILED): AppGoogleOutcome => ({ ok: false, message });

let running: { cancel(): void } | null = null;

function base64url(bytes: Uint8Array): string {
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

const randomText = (size: number) => base64url(crypto.getRandomValues(new Uint8Array(size)));

export async function challengeOf(verifier: string): Promise<string> {
  return base64url(new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier))));
}

function exchangeFailureText(failure: unknown): string {
  if (!(failure instanceof AuthRequestError)) return GOOGLE_FAILED;
  if (failure.status === 0) return CANT_REACH_SERVER;
  if (failure.code === 'INVALID_CODE') return SIGN_IN_EXPIRED;
  if (failure.status === 429) return TOO_MANY_TRIES;
  return GOOGLE_FAILED;
}

async function complete(params: URLSearchParams, record: AppGooglePending): Promise<AppGoogleOutcome> {
  const error = params.get('error');
  if (error !== null) return failed(oauthErrorText(error));
  const code = params.get('code');
  if (!code) return failed();
  try {
    await exchangeAppHandoff({ code, verifier: record.verifier });
  } catch (failure) {
    return failed(exchangeFailureText(failure));
  }
  return { ok: true, purpose: record.purpose, userId: record.userId ?? null, returnTo: record.returnTo };
}

/** The record still stands for this callback: its state, its ten minutes, and the server connected now. */
function usableRecord(state: string | null): { record: AppGooglePending } | { outcome: AppGoogleOutcome } {
  const record = readAppGooglePending();
  if (!record || state === null || record.state !== state) return { outcome: failed(null) };
  const usable = isUsablePending(record, getServerUrl());
  if (usable === 'expired') return { outcome: failed(SIGN_IN_EXPIRED) };
  if (usable === 'other-server') return { outcome: failed() };
  return { record };
}

export async function startAppGoogleSignIn(options: AppGoogleOptions): Promise<AppGoogleOutcome> {
  const platform = getNativePlatform();
  const server = getServerUrl();
  if (!platform?.signInInBrowser || !server) return failed();
  const verifier = randomText(32);
  const state = randomText(16);
  const challenge = await challengeOf(verifier);
  cancelAppGoogleSignIn();
  const record: AppGooglePending = {
    verifier,
    state,
    server,
    purpose: options.purpose,
    ...(options.purpose === 'reauth' && options.userId !== undefined ? { userId: options.userId } : {}),
    returnTo: options.returnTo,
    expiresAt: Date.now() + APP_GOOGLE_TTL_MS,
  };
  const hint = options.purpose === 'reauth' ? options.hint : undefined;
  let attempt: { result: Promise<URLSearchParams | null>; cancel(): void };
  try {
    writeAppGooglePending(record);
    attempt = platform.signInInBrowser((returnUrl) => appGoogleUrl({ challenge, state, returnUrl, ...(hint ? { hint } : {}) }), state);
  } catch {
    clearAppGooglePending(state);
    return failed();
  }
  running = attempt;
  try {
    const params = await attempt.result;
    if (!params || params.get('state') !== state) return failed(null);
    const found = usableRecord(state);
    if ('outcome' in found) return found.outcome;
    return await complete(params, found.record);
  } catch {
    return failed();
  } finally {
    clearAppGooglePending(state);
    if (running === attempt) running = null;
  }
}

export function cancelAppGoogleSignIn(): void {
  running?.cancel();
}

/** A callback a platform delivers through its own route: nothing unless it answers the pending attempt. */
export async function completeAppGoogleCallback(params: URLSearchParams): Promise<AppGoogleOutcome | null> {
  const found = usableRecord(params.get('state'));
  if ('outcome' in found) return null;
  clearAppGooglePending(found.record.state);
  return complete(params, found.record);
}
