// People on the in-process test server for tests that call it the way the page does: an account signed up with its
// bearer token, and a fetch that sends the page's relative paths to the server as that person.
import type { TestServer } from '../../../tests/server/index.mjs';

const realFetch = globalThis.fetch;

/** Signs an account up; its token and user id. */
export async function signUpOnTestServer(server: TestServer, email: string, name = email): Promise<{ token: string; id: string }> {
  const response = await realFetch(server.url + '/api/v1/auth/sign-up/email', {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email, password: 'correct horse battery', name }),
  });
  const token = response.headers.get('set-auth-token')!;
  const id = ((await response.json()) as { user: { id: string } }).user.id;
  return { token, id };
}

/** A fetch that reaches the test server with this token, for `vi.stubGlobal('fetch', …)`. */
export function fetchAs(server: TestServer, token: string) {
  return (path: string, init: RequestInit = {}) => {
    const headers = new Headers(init.headers);
    headers.set('authorization', 'Bearer ' + token);
    return realFetch(server.url + path, { ...init, headers });
  };
}
