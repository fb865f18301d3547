// The sentence a failed member, invite or ownership operation shows.
import { WorkspaceRequestError } from '../session/errors';

const BY_CODE: Record<string, string> = {
  CANNOT_CHANGE_OWNER: "The owner's role can't be changed. Transfer ownership instead.",
  OWNER_REQUIRED: 'Transfer ownership first. The owner cannot leave.',
  OWNER_CHANGED: 'Ownership changed while you were doing this. The list was reloaded.',
  NAME_MISMATCH: "That isn't the workspace's name.",
  RATE_LIMITED: 'Too many invite emails this hour. Try again later.',
  FORBIDDEN: "You can't do that in this workspace.",
};

export function memberErrorText(error: unknown): string {
  if (!(error instanceof WorkspaceRequestError)) return 'Something went wrong. Try again.';
  if (error.status === 0) return "Can't reach the server. Check your connection and try again.";
  const byCode = error.code !== undefined ? BY_CODE[error.code] : undefined;
  if (byCode) return byCode;
  if (error.status === 429) return 'Too many tries. Wait a minute.';
  if (error.status >= 500) return 'The server had a problem. Try again in a moment.';
  if (error.status === 404) return 'That person or workspace is no longer there.';
  return error.message;
}
