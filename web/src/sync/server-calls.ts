// The two server calls of document sync: the ticket the socket authenticates with, and the list of documents the
// server changed since a time.
import { apiFetch, jsonBody } from '../session/connection';
import type { ServerDocPage } from './background-pass';

/** The content format this client writes; a server that needs a newer one answers 426. */
export const CONTENT_VERSION = 6;

export async function fetchSyncTicket(): Promise<string> {
  const response = await apiFetch('/api/v1/sync/ticket', { method: 'POST', ...jsonBody({ contentVersion: CONTENT_VERSION }) });
  const body = (await response.json()) as { ticket?: unknown };
  if (typeof body.ticket !== 'string' || !body.ticket) throw new Error('The server gave no sync ticket');
  return body.ticket;
}

export async function listServerDocs(workspaceId: string, since?: string, cursor?: string): Promise<ServerDocPage> {
  const query = new URLSearchParams();
  if (since !== undefined) query.set('since', since);
  if (cursor !== undefined) query.set('cursor', cursor);
  const text = query.toString();
  const response = await apiFetch(`/api/v1/workspaces/${encodeURIComponent(workspaceId)}/docs${text ? '?' + text : ''}`);
  const body = (await response.json()) as Partial<ServerDocPage>;
  const docs = Array.isArray(body.docs)
    ? body.docs.filter((doc) => doc && typeof doc.name === 'string' && typeof doc.updatedAt === 'string')
    : [];
  return typeof body.nextCursor === 'string' && body.nextCursor ? { docs, nextCursor: body.nextCursor } : { docs };
}
