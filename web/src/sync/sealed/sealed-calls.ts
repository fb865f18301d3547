// The server's side of encrypting and decrypting: `seal` drops the plain copies of documents whose sealed form is
// on the server; `unseal/start` lets their plain form in again; `unseal/finish` ends it.
import { apiFetch, jsonBody } from '../../session/connection';
import type { Target } from './targets';

export type ApiRequest = (path: string, init?: RequestInit) => Promise<Response>;

export interface SealedCalls {
  sealDocs(docs: Target[]): Promise<string[]>;
  unsealStart(ids: string[]): Promise<string[]>;
  unsealFinish(ids: string[]): Promise<string[]>;
}

async function post(request: ApiRequest, path: string, body: unknown, field: string): Promise<string[]> {
  const response = await request(path, { method: 'POST', ...jsonBody(body) });
  const answer = (await response.json()) as Record<string, unknown>;
  const ids = answer[field];
  return Array.isArray(ids) ? ids.filter((id): id is string => typeof id === 'string') : [];
}

export function sealedCalls(workspaceId: string, request: ApiRequest = apiFetch): SealedCalls {
  const base = `/api/v1/workspaces/${encodeURIComponent(workspaceId)}/e2ee`;
  return {
    sealDocs: (docs) => post(request, base + '/seal', { docs: docs.map(({ id, kind }) => ({ id, kind })) }, 'sealed'),
    unsealStart: (ids) => post(request, base + '/unseal/start', { docs: ids.map((id) => ({ id })) }, 'unsealing'),
    unsealFinish: (ids) => post(request, base + '/unseal/finish', { docs: ids.map((id) => ({ id })) }, 'unsealed'),
  };
}
