// Text rules of the members section, the invite dialog and the invite screen. The member failure text is
// `memberErrorText` (../member-errors.ts), shared with the workspace's danger zone.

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
