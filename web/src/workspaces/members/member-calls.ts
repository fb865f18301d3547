// The server calls of members and invites, each answer checked before it is used.
import { z } from 'zod';
import { TOKEN_HEADER } from '../../session/auth-client';
import { apiFetch, getNativePlatform, jsonBody } from '../../session/connection';

import type { MemberRow } from '../../sync/keys/workspace-members';
import { WORKSPACE_ROLES } from '../server-workspaces';

export type { WorkspaceRole } from '../server-workspaces';
/** The roles offered when inviting or changing a role, in order; the first is the default. */
export const OFFERED_ROLES = ['member', 'admin', 'viewer'] as const;
export type OfferedRole = (typeof OFFERED_ROLES)[number];

const role = z.enum(WORKSPACE_ROLES);

/** A member as the list gives it; the list itself is read by the keys' `readMembers`, one call for both. */
export type Member = MemberRow;

export const pendingInviteRecord = z.object({
  id: z.string().min(1),
  email: z.string(),
  role,
  expiresAt: z.string(),
  inviterName: z.string(),
});
export type PendingInvite = z.infer<typeof pendingInviteRecord>;

export const inviteResultRecord = z.union([
  z.object({ email: z.string(), link: z.string().min(1), emailed: z.boolean() }),
  z.object({ email: z.string(), error: z.object({ code: z.string() }) }),
]);
export type InviteResult = z.infer<typeof inviteResultRecord>;

export const inviteLookupRecord = z.object({
  inviterName: z.string(),
  workspaceName: z.string(),
  role,
  email: z.string(),
  hasAccount: z.boolean(),
});
export type InviteLookup = z.infer<typeof inviteLookupRecord>;

const renewedRecord = z.object({ link: z.string().min(1), emailed: z.boolean() });
const joinedRecord = z.object({ workspaceId: z.string().min(1) });
const signedUpRecord = z.object({ workspaceId: z.string().min(1), verificationRequired: z.boolean() });

const part = encodeURIComponent;
const workspacePath = (workspaceId: string) => `/api/v1/workspaces/${part(workspaceId)}`;

async function read<T>(response: Response, schema: z.ZodType<T>): Promise<T> {
  const parsed = schema.safeParse(await response.json().catch(() => undefined));
  if (!parsed.success) throw new Error('The server sent an answer this version cannot read');
  return parsed.data;
}

export async function changeRole(workspaceId: string, userId: string, newRole: OfferedRole): Promise<void> {
  await apiFetch(`${workspacePath(workspaceId)}/members/${part(userId)}`, { method: 'PATCH', ...jsonBody({ role: newRole }) });
}

/** Removes a member; with one's own id, leaves. */
export async function removeMember(workspaceId: string, userId: string): Promise<void> {
  await apiFetch(`${workspacePath(workspaceId)}/members/${part(userId)}`, { method: 'DELETE' });
}

export async function listInvites(workspaceId: string): Promise<PendingInvite[]> {
  return read(await apiFetch(`${workspacePath(workspaceId)}/invites`), z.array(pendingInviteRecord));
}

export async function createInvites(workspaceId: string, emails: string[], inviteRole: OfferedRole): Promise<InviteResult[]> {
  const response = await apiFetch(`${workspacePath(workspaceId)}/invites`, { method: 'POST', ...jsonBody({ emails, role: inviteRole }) });
  return read(response, z.array(inviteResultRecord));
}

export async function renewInvite(workspaceId: string, inviteId: string): Promise<{ link: string; emailed: boolean }> {
  return read(await apiFetch(`${workspacePath(workspaceId)}/invites/${part(inviteId)}/renew`, { method: 'POST' }), renewedRecord);
}

export async function revokeInvite(workspaceId: string, inviteId: string): Promise<void> {
  await apiFetch(`${workspacePath(workspaceId)}/invites/${part(inviteId)}`, { method: 'DELETE' });
}

export async function lookUpInvite(token: string): Promise<InviteLookup> {
  return read(await apiFetch(`/api/v1/invites/${part(token)}`), inviteLookupRecord);
}

export async function acceptInvite(token: string): Promise<{ workspaceId: string }> {
  return read(await apiFetch(`/api/v1/invites/${part(token)}/accept`, { method: 'POST' }), joinedRecord);
}

export async function declineInvite(token: string): Promise<void> {
  await apiFetch(`/api/v1/invites/${part(token)}/decline`, { method: 'POST' });
}

export async function signUpThroughInvite(
  token: string,
  name: string,
  password: string,
): Promise<{ workspaceId: string; verificationRequired: boolean }> {
  const response = await apiFetch(`/api/v1/invites/${part(token)}/sign-up`, { method: 'POST', ...jsonBody({ name, password }) });
  const answer = await read(response, signedUpRecord);
  // Inside the host the new session is a bearer token that only this answer carries.
  const native = getNativePlatform();
  const session = native ? response.headers.get(TOKEN_HEADER) : null;
  if (native && session) await native.tokenStore.set(session);
  return answer;
}
