// Fetching the two records every screen reads: the server's description and the signed-in session, plus the
// continue-local flag. None of these throws for an unreachable server: no server is a value (null).
import { CONTINUE_LOCAL_KEY } from '../model/names/storage-keys';
import { authCall, getAuthClient } from './auth-client';
import { apiUrl, forgetToken, getNativePlatform, getServerUrl } from './connection';
import { normaliseServerInfo } from './normalise';
import type { AuthSession, ServerInfo } from './server-info-shape';

export const SERVER_INFO_PATH = '/api/v1/server';
export const SERVER_INFO_TIMEOUT_MS = 2500;

/** The normalised description, or null for no server, an unreachable one, or an answer that is not one. */
export async function fetchServerInfo(signal?: AbortSignal, address?: string): Promise<ServerInfo | null> {
  if (getNativePlatform() && !address && !getServerUrl()) return null;
  const url = address ? address.replace(/\/+$/, '') + SERVER_INFO_PATH : apiUrl(SERVER_INFO_PATH);
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), SERVER_INFO_TIMEOUT_MS);
  const follow = () => controller.abort();
  signal?.addEventListener('abort', follow);
  try {
    if (signal?.aborted) return null;
    const response = await fetch(url, { headers: { accept: 'application/json' }, signal: controller.signal, credentials: getNativePlatform() ? 'omit' : 'same-origin' });
    if (!response.ok) return null;
    return normaliseServerInfo(await response.json());
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
    signal?.removeEventListener('abort', follow);
  }
}

function isSession(value: unknown): value is AuthSession {
  const user = (value as { user?: { id?: unknown } } | null)?.user;
  return typeof user === 'object' && user !== null && typeof user.id === 'string';
}

/** The signed-in session or null; a token that names no session is forgotten. Throws `AuthRequestError`. */
export async function fetchSession(): Promise<AuthSession | null> {
  if (getNativePlatform() && !getServerUrl()) return null;
  const answer = await authCall(getAuthClient().getSession());
  if (isSession(answer)) return answer;
  await forgetToken().catch(() => undefined);
  return null;
}

export function readContinueLocal(): boolean {
  try {
    return localStorage.getItem(CONTINUE_LOCAL_KEY) === '1';
  } catch {
    return false;
  }
}

export function setContinueLocal(on: boolean): void {
  try {
    localStorage.setItem(CONTINUE_LOCAL_KEY, on ? '1' : '0');
  } catch {
    // storage blocked: the choice lasts only for this start
  }
}
