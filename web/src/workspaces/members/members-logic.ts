// Text rules of the members section, the invite dialog and the invite screen.
import { WorkspaceRequestError } from '../../session/errors';

const SEPARATORS = /[\s,;]+/;
// local@domain.last, no part holding white space, "@", "," or ";".
const ADDRESS = /^[^\s@,;]+@[^\s@,;]+\.[^\s@,;]+$/;

export interface ParsedEmails {
  emails: string[];
  invalid: string[];
}

export function parseEmails(text: string): ParsedEmails {
  const emails: string[] = [];
  const invalid: string[] = [];
  const seen = new Set<string>();
  for (const raw of text.split(SEPARATORS)) {
    const piece = raw.trim();
    if (!piece) continue;
    const lower = piece.toLowerCase();
    if (seen.has(lower)) continue;
    seen.add(lower);
    if (ADDRESS.test(lower)) emails.push(lower);
    else invalid.push(piece);
  }
  return { emails, invalid };
}

export function maskEmail(address: string): string {
  const at = address.lastIndexOf('@');
  if (at <= 0) return '***';
  return address[0] + '***' + address.slice(at);
}

const DAY_MS = 86_400_000;

export function expiryLabel(expiresAt: string, now: number): string {
  const at = Date.parse(expiresAt);
  if (!Number.isFinite(at) || at <= now) return 'Expired';
  const days = Math.ceil((at - now) / DAY_MS);
  return days <= 1 ? 'Expires today' : `Expires in ${days} days`;
}

export function initialOf(name: string | null | undefined, address: string | null | undefined): string {
  const source = name?.trim() || address?.trim() || '?';
  return Array.from(source)[0].toUpperCase();
}

const INVITE_ERRORS: Record<string, string> = {
  ALREADY_MEMBER: 'Already a member',
  INVITE_LIMIT: 'This workspace has too many pending invites (100). Revoke some first',
  MEMBER_LIMIT: 'This server is at its member limit. Only people who already have an account here can be invited',
  RATE_LIMITED: 'Too many invite emails this hour. Try again later',
};

export function inviteErrorText(code: string | undefined): string {
  return (code && Object.hasOwn(INVITE_ERRORS, code) ? INVITE_ERRORS[code] : undefined) ?? "Couldn't invite this address";
}

const MEMBER_CODES: Record<string, string> = {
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
  if (error.code && Object.hasOwn(MEMBER_CODES, error.code)) return MEMBER_CODES[error.code];
  if (error.status === 429) return 'Too many tries. Wait a minute.';
  if (error.status >= 500) return 'The server had a problem. Try again in a moment.';
  if (error.status === 404) return 'That person or workspace is no longer there.';
  return error.message;
}
