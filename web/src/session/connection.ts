// Where the server is and how a request reaches it. In a plain browser the page is served by the server itself:
// relative paths, the session in a cookie, no token. Inside the host the server is another origin, stored under
// the server address key, and every request carries the credential store's token as a bearer header, but only to
// that origin: a token is never handed to anyone else.
import { SERVER_URL_KEY } from '../model/names/storage-keys';
import { getNativePlatform, isNativeApp } from '../platform/load';
import type { ServerInfo } from './server-info-shape';
import { WorkspaceRequestError, messageOf } from './errors';

export { getNativePlatform, isNativeApp };

export const SYNC_PATH = '/api/sync';

/** The stored server origin inside a host; always null in a plain browser. */
export function getServerUrl(): string | null {
  if (!getNativePlatform()) return null;
  try {
    const stored = localStorage.getItem(SERVER_URL_KEY);
    return stored ? stored.replace(/\/+$/, '') || null : null;
  } catch {
    return null;
  }
}

/** Stores (or, with null, forgets) the server origin; a blocked storage drops the write. */
export function storeServerUrl(origin: string | null): void {
  try {
    localStorage.setItem(SERVER_URL_KEY, origin ?? '');
  } catch {
    // storage blocked: the address is simply not kept
  }
}

export function apiUrl(path: string): string {
  const server = getServerUrl();
  return server ? server + path : path;
}

export function serverOrigin(): string {
  return getServerUrl() ?? location.origin;
}

/** The base of links that leave the application. */
export function publicBaseUrl(info?: ServerInfo | null): string {
  if (!getNativePlatform()) return location.origin;
  return info?.url ?? getServerUrl() ?? location.origin;
}

export function syncSocketUrl(): string {
  const server = getServerUrl();
  if (!server) return SYNC_PATH;
  return server.replace(/^http(s?):/i, (_all, secure: string) => (secure ? 'wss:' : 'ws:')) + SYNC_PATH;
}

/** True when `url` is on the stored server's origin, the only place a token may go. */
export function isServerAddress(url: string): boolean {
  const server = getServerUrl();
  if (!server) return false;
  try {
    return new URL(url).origin === new URL(server).origin;
  } catch {
    return false;
  }
}

/** The stored token, or null in a browser or when none is stored. Rejects when the store cannot be read. */
export async function readToken(): Promise<string | null> {
  const platform = getNativePlatform();
  if (!platform) return null;
  const token = await platform.tokenStore.get();
  return token ? token : null;
}

export async function authHeaders(): Promise<Record<string, string>> {
  const token = await readToken();
  return token ? { authorization: 'Bearer ' + token } : {};
}

export async function forgetToken(): Promise<void> {
  await getNativePlatform()?.tokenStore.clear();
}

type RejectedListener = () => void;
const rejectedListeners = new Set<RejectedListener>();

/** Called whenever the server answers 401: the session the cache holds is no longer good. */
export function onSessionRejected(listener: RejectedListener): () => void {
  rejectedListeners.add(listener);
  return () => rejectedListeners.delete(listener);
}

export function reportSessionRejected(): void {
  for (const listener of rejectedListeners) {
    try {
      listener();
    } catch {
      // one listener's failure does not keep the others from hearing it
    }
  }
}

/**
 * A 401 clears the token only while the store still holds the one the request sent: a sign-in that finished while
 * the request was out must not lose its fresh token to the old one's rejection.
 */
export async function forgetRejectedToken(sent: string | null): Promise<void> {
  const platform = getNativePlatform();
  if (platform && sent) {
    try {
      if ((await platform.tokenStore.get()) === sent) await platform.tokenStore.clear();
    } catch {
      // the store is unreachable; the next request finds out again
    }
  }
  reportSessionRejected();
}

function mergeHeaders(...sources: (HeadersInit | undefined)[]): Headers {
  const merged = new Headers();
  for (const source of sources) new Headers(source).forEach((value, key) => merged.set(key, value));
  return merged;
}

/** Every API path goes through here: the 2xx response unread, anything else a `WorkspaceRequestError`. */
export async function apiFetch(path: string, init: RequestInit = {}): Promise<Response> {
  const url = apiUrl(path);
  let sent: string | null = null;
  let response: Response;
  try {
    if (isServerAddress(url)) sent = await readToken();
    const headers = mergeHeaders({ accept: 'application/json' }, sent ? { authorization: 'Bearer ' + sent } : undefined, init.headers);
    response = await fetch(url, { ...init, headers, credentials: getNativePlatform() ? 'omit' : init.credentials });
  } catch (failure) {
    throw new WorkspaceRequestError(messageOf(failure), 0);
  }
  if (response.ok) return response;
  if (response.status === 401) await forgetRejectedToken(sent);
  let message = `Request failed (${response.status})`;
  let code: string | undefined;
  let body: unknown;
  try {
    body = JSON.parse(await response.text());
    const error = (body as { error?: { code?: unknown; message?: unknown } } | null)?.error;
    if (typeof error?.code === 'string') code = error.code;
    if (typeof error?.message === 'string' && error.message) message = error.message;
  } catch {
    body = undefined;
  }
  throw new WorkspaceRequestError(message, response.status, code, body);
}

export function jsonBody(value: unknown): { headers: Record<string, string>; body: string } {
  return { headers: { 'content-type': 'application/json' }, body: JSON.stringify(value) };
}
