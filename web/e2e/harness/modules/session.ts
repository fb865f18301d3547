// The server connection as the host runs it: the real desktop adapter over a fake channel whose token commands
// keep the token in this page, so browser tests can watch what reaches a cross-origin server.
import { QueryClient } from '@tanstack/react-query';
import { loadNativePlatform } from '../../../src/platform/load';
import { SERVER_URL_KEY } from '../../../src/model/names/storage-keys';
import { authCall, getAuthClient } from '../../../src/session/auth-client';
import { apiFetch } from '../../../src/session/connection';
import { connectServer, signUp as signUpAction } from '../../../src/session/use-session';

let token: string | null = null;
const client = new QueryClient();

const bridge = {
  async invoke(command: string, args: Record<string, unknown> = {}) {
    if (command === 'token_get') return token;
    if (command === 'token_set') token = String(args.token);
    if (command === 'token_clear') token = null;
    return null;
  },
  async listen() {
    return () => undefined;
  },
};

/** Runs the page as the host would, connected to `server` and holding `stored` as its token. */
export async function desktop(server: string, stored: string | null = null): Promise<void> {
  localStorage.setItem(SERVER_URL_KEY, server);
  token = stored;
  await loadNativePlatform({ isNativeHost: () => true, bridge: async () => bridge });
}

export function storedToken(): string | null {
  return token;
}

export async function signUpRaw(email: string): Promise<string> {
  await authCall(getAuthClient().signUpEmail({ name: 'Tester', email, password: 'long-enough-pw' }));
  return 'ok';
}

export async function signUp(email: string): Promise<string | null> {
  const session = await signUpAction(client, { name: 'Tester', email, password: 'long-enough-pw' });
  return session?.user.email ?? null;
}

/** The status of an API call: the answer's, or the error's (0 when it could not be sent). */
export async function status(path: string): Promise<number> {
  try {
    return (await apiFetch(path)).status;
  } catch (error) {
    return (error as { status: number }).status;
  }
}

export async function connect(address: string): Promise<unknown> {
  return connectServer(client, address);
}

/**
 * Times `calls` reads of the server information, interleaving the connection's `apiFetch` (token read, bearer,
 * error handling) with a bare fetch carrying a fixed header; gives each side's times in ms and its wall time.
 */
export async function timeReads(server: string, calls: number) {
  const api = async () => (await apiFetch('/api/v1/server')).json();
  const bare = async () => (await fetch(server + '/api/v1/server', { headers: { accept: 'application/json', authorization: 'Bearer fixed' } })).json();
  for (let i = 0; i < 50; i++) {
    await api();
    await bare();
  }
  const times = { api: [] as number[], bare: [] as number[], apiWall: 0, bareWall: 0 };
  for (let i = 0; i < calls; i++) {
    let start = performance.now();
    await api();
    const apiTime = performance.now() - start;
    start = performance.now();
    await bare();
    const bareTime = performance.now() - start;
    times.api.push(apiTime);
    times.bare.push(bareTime);
    times.apiWall += apiTime;
    times.bareWall += bareTime;
  }
  return times;
}
