// Our client of the server's sign-in interface ("/api/v1/auth"), on plain fetch. Every call answers
// {data, error}; a request that cannot be sent at all (the network, a token that cannot be read) rejects instead,
// and `authCall` turns both into `AuthRequestError`. Inside the host the session is a bearer token: it is sent only
// to the stored server's origin, and a new one arrives in the "set-auth-token" header of a successful answer.
import type { NativePlatform } from '../platform/native-platform';
import { getNativePlatform, getServerUrl, serverOrigin } from './connection';
import { AuthRequestError, messageOf } from './errors';
import type { AuthSession } from './server-info-shape';

export const AUTH_BASE_PATH = '/api/v1/auth';
export const TOKEN_HEADER = 'set-auth-token';

export interface AuthFailure {
  message?: string;
  status: number;
  code?: string;
}

export interface AuthResult<T> {
  data: T | null;
  error: AuthFailure | null;
}

export interface AuthClientOptions {
  /** The origin every call goes to. */
  baseURL: string;
  /** The host's adapter; null in a plain browser. */
  native: NativePlatform | null;
  /** The only origin the token may be sent to; null sends it nowhere. */
  tokenOrigin: string | null;
  /** Where a social sign-in's answer takes the page. */
  navigate?: (url: string) => void;
}

export interface SocialAnswer {
  url?: string;
  redirect?: boolean;
}

export interface AuthClient {
  getSession(): Promise<AuthResult<AuthSession | null>>;
  signInEmail(body: { email: string; password: string }): Promise<AuthResult<unknown>>;
  signUpEmail(body: { name: string; email: string; password: string }): Promise<AuthResult<{ token?: string | null } | null>>;
  requestPasswordReset(body: { email: string; redirectTo: string }): Promise<AuthResult<unknown>>;
  resetPassword(body: { token: string; newPassword: string }): Promise<AuthResult<unknown>>;
  sendVerificationEmail(body: { email: string; callbackURL: string }): Promise<AuthResult<unknown>>;
  signInSocial(body: { provider: 'google'; callbackURL: string; errorCallbackURL: string; loginHint?: string }): Promise<AuthResult<SocialAnswer>>;
  linkSocial(body: { provider: 'google'; callbackURL: string; errorCallbackURL: string }): Promise<AuthResult<SocialAnswer>>;
  exchangeAppHandoff(body: { code: string; verifier: string }): Promise<AuthResult<unknown>>;
  signOut(): Promise<AuthResult<unknown>>;
  changePassword(body: { currentPassword: string; newPassword: string; revokeOtherSessions: true }): Promise<AuthResult<unknown>>;
  revokeSessions(): Promise<AuthResult<unknown>>;
}

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null;

/** Servers answer errors as {error: {code, message}} or as a bare {code, message}; both are read. */
export function readAuthFailure(body: unknown, status: number): AuthFailure {
  const source = isRecord(body) ? (isRecord(body.error) ? body.error : body) : {};
  const failure: AuthFailure = { status };
  if (typeof source.message === 'string' && source.message) failure.message = source.message;
  if (typeof source.code === 'string' && source.code) failure.code = source.code;
  return failure;
}

/** Only the web's own schemes are followed; script and data addresses would run in the application's origin. */
export function isFollowable(url: unknown): url is string {
  if (typeof url !== 'string') return false;
  try {
    const { protocol } = new URL(url.trim(), location.href);
    return protocol === 'https:' || protocol === 'http:';
  } catch {
    return false;
  }
}

function sameOrigin(url: string, origin: string | null): boolean {
  if (!origin) return false;
  try {
    return new URL(url).origin === new URL(origin).origin;
  } catch {
    return false;
  }
}

export function createAuthClient(options: AuthClientOptions): AuthClient {
  const { baseURL, native, tokenOrigin } = options;
  const navigate = options.navigate ?? ((url: string) => location.assign(url));

  async function call<T>(method: 'GET' | 'POST', path: string, body?: unknown): Promise<AuthResult<T>> {
    const url = baseURL.replace(/\/+$/, '') + AUTH_BASE_PATH + path;
    const headers: Record<string, string> = { accept: 'application/json' };
    if (method === 'POST') headers['content-type'] = 'application/json';
    if (native && sameOrigin(url, tokenOrigin)) {
      const token = await native.tokenStore.get();
      if (token) headers.authorization = 'Bearer ' + token;
    }
    const response = await fetch(url, {
      method,
      headers,
      body: method === 'POST' ? JSON.stringify(body ?? {}) : undefined,
      credentials: native ? 'omit' : 'include',
    });
    let parsed: unknown = null;
    try {
      const text = await response.text();
      parsed = text ? JSON.parse(text) : null;
    } catch {
      parsed = null;
    }
    if (!response.ok) return { data: null, error: readAuthFailure(parsed, response.status) };
    const token = native ? response.headers.get(TOKEN_HEADER) : null;
    if (native && token) {
      try {
        await native.tokenStore.set(token);
      } catch (failure) {
        // The server signed us in but the token could not be kept: without it the next call is signed out.
        return { data: null, error: { message: messageOf(failure, 'credential store failed'), status: response.status } };
      }
    }
    return { data: parsed as T, error: null };
  }

  async function social(path: string, body: unknown): Promise<AuthResult<SocialAnswer>> {
    const result = await call<SocialAnswer>('POST', path, body);
    if (!result.error && result.data?.redirect !== false && isFollowable(result.data?.url)) navigate(result.data!.url!.trim());
    return result;
  }

  return {
    getSession: () => call('GET', '/get-session'),
    signInEmail: (body) => call('POST', '/sign-in/email', body),
    signUpEmail: (body) => call('POST', '/sign-up/email', body),
    requestPasswordReset: (body) => call('POST', '/request-password-reset', body),
    resetPassword: (body) => call('POST', '/reset-password', body),
    sendVerificationEmail: (body) => call('POST', '/send-verification-email', body),
    signInSocial: (body) => social('/sign-in/social', body),
    linkSocial: (body) => social('/link-social', body),
    exchangeAppHandoff: (body) => call('POST', '/app-handoff/exchange', body),
    signOut: () => call('POST', '/sign-out'),
    changePassword: (body) => call('POST', '/change-password', body),
    revokeSessions: () => call('POST', '/revoke-sessions'),
  };
}

let cached: { key: string; native: NativePlatform | null; client: AuthClient } | null = null;

/** The client for the current server; rebuilt when the server (or the host's presence) changes. */
export function getAuthClient(): AuthClient {
  const native = getNativePlatform();
  const tokenOrigin = getServerUrl();
  const key = serverOrigin() + ' ' + (tokenOrigin ?? '');
  if (!cached || cached.key !== key || cached.native !== native) {
    cached = { key, native, client: createAuthClient({ baseURL: serverOrigin(), native, tokenOrigin }) };
  }
  return cached.client;
}

/** The call's data, or its failure as `AuthRequestError` (status 0 when it could not be sent). */
export async function authCall<T>(pending: Promise<AuthResult<T>> | (() => Promise<AuthResult<T>>)): Promise<T | null> {
  let result: AuthResult<T>;
  try {
    result = await (typeof pending === 'function' ? pending() : pending);
  } catch (failure) {
    throw new AuthRequestError(messageOf(failure), 0);
  }
  if (result.error) throw new AuthRequestError(result.error.message || 'Request failed', result.error.status, result.error.code);
  return result.data;
}
