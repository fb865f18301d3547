// The workspace's member list as key synchronisation reads it: whose role decides who rotates and approves.
import { apiFetch } from '../../session/connection';
import { E2eeError } from '../e2ee-core';
import type { ApiFetch } from './workspace-e2ee-calls';

export interface MemberRow {
  userId: string;
  name: string;
  email: string;
  image?: string | null;
  role: string;
}

/** The members screen caches the same list under the same key. */
export const membersKey = (workspaceId: string) => ['members', workspaceId] as const;
export const MEMBERS_FRESH_MS = 10_000;

export async function readMembers(workspaceId: string, fetcher: ApiFetch = apiFetch): Promise<MemberRow[]> {
  const raw = (await (await fetcher(`/api/v1/workspaces/${encodeURIComponent(workspaceId)}/members`)).json().catch(() => null)) as unknown;
  if (!Array.isArray(raw)) throw new E2eeError('bad-format', 'Invalid member list');
  return raw.map((entry: Record<string, unknown> | null) => {
    if (typeof entry?.userId !== 'string' || typeof entry.role !== 'string') throw new E2eeError('bad-format', 'Invalid member list');
    return {
      userId: entry.userId,
      name: typeof entry.name === 'string' ? entry.name : '',
      email: typeof entry.email === 'string' ? entry.email : '',
      image: typeof entry.image === 'string' ? entry.image : null,
      role: entry.role,
    };
  });
}
