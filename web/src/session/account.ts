// The account calls outside the sign-in interface, all through `apiFetch`.
import { apiFetch, jsonBody } from './connection';
import { AccountDeletionError, WorkspaceRequestError, messageOf, type NamedWorkspace } from './errors';

export interface AccountMethods {
  password: boolean;
  google: { email: string | null } | null;
}

export function readAccountMethods(raw: unknown): AccountMethods {
  const answer = (typeof raw === 'object' && raw !== null ? raw : {}) as { password?: unknown; google?: unknown };
  const google = answer.google;
  return {
    password: answer.password !== false,
    google:
      google === undefined || google === null
        ? null
        : { email: typeof google === 'object' && typeof (google as { email?: unknown }).email === 'string' ? (google as { email: string }).email : null },
  };
}

export async function fetchAccountMethods(): Promise<AccountMethods> {
  const response = await apiFetch('/api/v1/account/methods');
  return readAccountMethods(await response.json());
}

export async function disconnectGoogle(): Promise<void> {
  await apiFetch('/api/v1/account/google', { method: 'DELETE' });
}

function listedWorkspaces(body: unknown): NamedWorkspace[] {
  const listed = (body as { error?: { workspaces?: unknown } } | null | undefined)?.error?.workspaces;
  if (!Array.isArray(listed)) return [];
  return listed
    .filter((entry): entry is NamedWorkspace => typeof entry?.id === 'string' && typeof entry?.name === 'string')
    .map(({ id, name }) => ({ id, name }));
}

export async function deleteAccount(body: { password: string } | { confirmEmail: string }): Promise<void> {
  try {
    await apiFetch('/api/v1/account', { method: 'DELETE', ...jsonBody(body) });
  } catch (failure) {
    if (failure instanceof WorkspaceRequestError) {
      throw new AccountDeletionError(failure.message, failure.status, failure.code, listedWorkspaces(failure.body));
    }
    throw new AccountDeletionError(messageOf(failure), 0);
  }
}
