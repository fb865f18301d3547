// The server's calls on whole workspaces. The list is checked entry by entry: a workspace the device cannot read
// must not be added, marked removed or given a role it does not have.
import { z } from 'zod';
import { apiFetch, jsonBody } from '../session/connection';

export const WORKSPACE_ROLES = ['owner', 'admin', 'member', 'viewer'] as const;
export type WorkspaceRole = (typeof WORKSPACE_ROLES)[number];

export const ServerWorkspaceSchema = z.object({
  id: z.string().min(1),
  name: z.string(),
  createdAt: z.string(),
  role: z.enum(WORKSPACE_ROLES),
});
export type ServerWorkspace = z.infer<typeof ServerWorkspaceSchema>;

const ServerWorkspaceList = z.array(ServerWorkspaceSchema);

const workspacePath = (id: string) => '/api/v1/workspaces/' + encodeURIComponent(id);

async function json(response: Response): Promise<unknown> {
  return JSON.parse(await response.text());
}

export async function listServerWorkspaces(): Promise<ServerWorkspace[]> {
  return ServerWorkspaceList.parse(await json(await apiFetch('/api/v1/workspaces')));
}

export async function createServerWorkspace(body: { id: string; name: string }): Promise<ServerWorkspace> {
  return ServerWorkspaceSchema.parse(await json(await apiFetch('/api/v1/workspaces', { method: 'POST', ...jsonBody(body) })));
}

export async function renameServerWorkspace(id: string, name: string): Promise<void> {
  await apiFetch(workspacePath(id), { method: 'PATCH', ...jsonBody({ name }) });
}

export async function setLinkPreviews(id: string, linkPreviews: boolean): Promise<void> {
  await apiFetch(workspacePath(id), { method: 'PATCH', ...jsonBody({ linkPreviews }) });
}

/** `confirmName` is the name the user typed; the server refuses another with NAME_MISMATCH. */
export async function deleteServerWorkspace(id: string, confirmName: string): Promise<void> {
  await apiFetch(workspacePath(id), { method: 'DELETE', ...jsonBody({ confirmName }) });
}

export async function transferWorkspace(id: string, userId: string): Promise<void> {
  await apiFetch(workspacePath(id) + '/transfer', { method: 'POST', ...jsonBody({ userId }) });
}

export const WorkspaceMemberSchema = z.object({
  userId: z.string().min(1),
  name: z.string().nullable().optional(),
  email: z.string(),
  role: z.enum(WORKSPACE_ROLES),
});
export type WorkspaceMember = z.infer<typeof WorkspaceMemberSchema>;

export async function listWorkspaceMembers(id: string): Promise<WorkspaceMember[]> {
  return z.array(WorkspaceMemberSchema).parse(await json(await apiFetch(workspacePath(id) + '/members')));
}

/** A member as lists and notices name them: the name, else the address. */
export function memberLabel(member: Pick<WorkspaceMember, 'name' | 'email'>): string {
  return member.name?.trim() || member.email;
}
