// Fakes for the connection's tests: a token store whose every call can be made to fail or wait, and a fetch that
// records each request and answers from a handler.
import { afterEach, beforeEach, expect, vi } from 'vitest';
import type { NativePlatform, TokenStore } from '../../platform/native-platform';
import { current } from './platform-mock';

export interface FakeTokenStore extends TokenStore {
  value: string | null;
  failGet: Error | null;
  failSet: Error | null;
  failClear: Error | null;
  log: string[];
}

export function fakeTokenStore(value: string | null = null): FakeTokenStore {
  const store: FakeTokenStore = {
    value,
    failGet: null,
    failSet: null,
    failClear: null,
    log: [],
    async get() {
      store.log.push('get');
      if (store.failGet) throw store.failGet;
      return store.value;
    },
    async set(token) {
      store.log.push('set ' + token);
      if (store.failSet) throw store.failSet;
      store.value = token;
    },
    async clear() {
      store.log.push('clear');
      if (store.failClear) throw store.failClear;
      store.value = null;
    },
  };
  return store;
}

export function fakePlatform(tokens: TokenStore): NativePlatform & { network: ((online: boolean) => void)[] } {
  const network: ((online: boolean) => void)[] = [];
  return {
    kind: 'desktop',
    tokenStore: tokens,
    network,
    onNetworkChange(listener: (online: boolean) => void) {
      network.push(listener);
      return () => network.splice(network.indexOf(listener), 1);
    },
  } as unknown as NativePlatform & { network: ((online: boolean) => void)[] };
}

export interface SeenRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: string | null;
  credentials: RequestCredentials | undefined;
}

export type Handler = (request: SeenRequest) => Response | Promise<Response>;

export function json(status: number, body: unknown, headers: Record<string, string> = {}): Response {
  return new Response(JSON.stringify(body), { status, headers: { 'content-type': 'application/json', ...headers } });
}

/** Installs a fake global fetch; `requests` lists what was sent, in order. */
export function fakeFetch(handler: Handler) {
  const requests: SeenRequest[] = [];
  const fetch = vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const headers: Record<string, string> = {};
    new Headers(init.headers).forEach((value, key) => (headers[key.toLowerCase()] = value));
    const seen: SeenRequest = {
      url: String(input),
      method: init.method ?? 'GET',
      headers,
      body: typeof init.body === 'string' ? init.body : null,
      credentials: init.credentials,
    };
    requests.push(seen);
    if (init.signal?.aborted) throw new DOMException('aborted', 'AbortError');
    return handler(seen);
  });
  vi.stubGlobal('fetch', fetch);
  return { requests, fetch };
}

/** The error a call rejects with, checked to be of the given class. */
export async function rejection<E>(promise: Promise<unknown>, type: new (...args: never[]) => E): Promise<E> {
  try {
    await promise;
  } catch (error) {
    expect(error).toBeInstanceOf(type);
    return error as E;
  }
  throw new Error('the call succeeded');
}

/** Each test starts in a plain browser with empty storage and the real fetch. */
export function resetEachTest(): void {
  beforeEach(() => localStorage.clear());
  afterEach(() => {
    current.platform = null;
    vi.unstubAllGlobals();
  });
}
