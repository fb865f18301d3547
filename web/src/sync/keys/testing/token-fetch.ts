// The application's `apiFetch` for one person on a given server: the bearer token on every request, a refusal as
// a `WorkspaceRequestError` with the server's code. Lets several accounts speak from one process or page.
import { WorkspaceRequestError } from '../../../session/errors';
import type { ApiFetch } from '../workspace-e2ee-calls';

export function tokenFetch(url: string, token: string): ApiFetch {
  return async (path, init = {}) => {
    const headers = new Headers(init.headers);
    headers.set('authorization', 'Bearer ' + token);
    if (init.body !== undefined && !headers.has('content-type')) headers.set('content-type', 'application/json');
    const response = await fetch(url + path, { ...init, headers, credentials: 'omit' });
    if (response.ok) return response;
    const body = (await response.json().catch(() => null)) as { error?: { code?: string; message?: string } } | null;
    throw new WorkspaceRequestError(body?.error?.message ?? 'Request failed', response.status, body?.error?.code, body);
  };
}
