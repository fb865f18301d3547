// The error records of every server call. Status 0 always means the request could not be sent at all.

/** Any failure of an API path (`apiFetch`). */
export class WorkspaceRequestError extends Error {
  override readonly name = 'WorkspaceRequestError';
  readonly status: number;
  readonly code?: string;
  readonly body?: unknown;
  constructor(message: string, status: number, code?: string, body?: unknown) {
    super(message);
    this.status = status;
    if (code !== undefined) this.code = code;
    if (body !== undefined) this.body = body;
  }
}

/** Any failure of a sign-in interface call (`authCall`). */
export class AuthRequestError extends Error {
  override readonly name = 'AuthRequestError';
  readonly status: number;
  readonly code?: string;
  constructor(message: string, status: number, code?: string) {
    super(message);
    this.status = status;
    if (code !== undefined) this.code = code;
  }
}

export interface NamedWorkspace {
  id: string;
  name: string;
}

/** A refused account deletion; `workspaces` lists what must be transferred first. */
export class AccountDeletionError extends Error {
  override readonly name = 'AccountDeletionError';
  readonly status: number;
  readonly code?: string;
  readonly workspaces: NamedWorkspace[];
  constructor(message: string, status: number, code?: string, workspaces: NamedWorkspace[] = []) {
    super(message);
    this.status = status;
    if (code !== undefined) this.code = code;
    this.workspaces = workspaces;
  }
}

export function messageOf(failure: unknown, fallback = 'Network error'): string {
  if (failure instanceof Error) return failure.message || fallback;
  if (typeof failure === 'string' && failure) return failure;
  return fallback;
}
