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
