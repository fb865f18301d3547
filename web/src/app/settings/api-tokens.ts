// The server's API tokens: listing, creating (the only answer that carries the token itself) and revoking, and
// the pure rules of the token screens: permission presets, the daily limit, the summary line of a token.
import { apiFetch, jsonBody } from '../../session/connection';

export type TokenScope = 'read' | 'write' | 'capture';

export interface ApiToken {
  id: string;
  name: string;
  workspaceName: string | null;
  scopes: TokenScope[];
  start: string;
  createdAt: string;
  lastUsedAt: string | null;
  expiresAt: string | null;
  writesLast24h?: number;
  dailyWriteLimit?: number | null;
}

export interface CreatedToken extends ApiToken {
  token: string;
}

export interface CreateTokenBody {
  name: string;
  workspaceId: string;
  expiresInDays: number | null;
  scopes: TokenScope[];
  dailyWriteLimit?: number;
}

export const TOKENS_PATH = '/api/v1/tokens';
export const TOKENS_KEY = ['api-tokens'] as const;
export const LISTS_FRESH_MS = 10_000;

const SCOPES: readonly TokenScope[] = ['read', 'write', 'capture'];
const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const textOrNull = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);
const count = (value: unknown): number | undefined => (typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : undefined);

/** One token as the server listed it; entries without an id are dropped, unknown scopes ignored. */
export function readToken(raw: unknown): ApiToken | null {
  if (typeof raw !== 'object' || raw === null) return null;
  const loose = raw as Record<string, unknown>;
  const id = text(loose.id);
  if (id === '') return null;
  const scopes = Array.isArray(loose.scopes) ? SCOPES.filter((scope) => (loose.scopes as unknown[]).includes(scope)) : [];
  const token: ApiToken = {
    id,
    name: text(loose.name),
    workspaceName: textOrNull(loose.workspaceName),
    scopes,
    start: text(loose.start),
    createdAt: text(loose.createdAt),
    lastUsedAt: textOrNull(loose.lastUsedAt),
    expiresAt: textOrNull(loose.expiresAt),
  };
  const writes = count(loose.writesLast24h);
  if (writes !== undefined) token.writesLast24h = writes;
  if ('dailyWriteLimit' in loose) token.dailyWriteLimit = count(loose.dailyWriteLimit) ?? null;
  return token;
}

export async function listTokens(): Promise<ApiToken[]> {
  const answer: unknown = await (await apiFetch(TOKENS_PATH)).json();
  const list = Array.isArray(answer) ? answer : [];
  return list.map(readToken).filter((token): token is ApiToken => token !== null);
}

export async function createToken(body: CreateTokenBody): Promise<CreatedToken> {
  const answer: unknown = await (await apiFetch(TOKENS_PATH, { method: 'POST', ...jsonBody(body) })).json();
  const token = readToken(answer);
  const secret = typeof answer === 'object' && answer !== null ? text((answer as { token?: unknown }).token) : '';
  if (!token || secret === '') throw new Error('The token could not be created. Try again.');
  return { ...token, token: secret };
}

export async function revokeToken(id: string): Promise<void> {
  await apiFetch(TOKENS_PATH + '/' + encodeURIComponent(id), { method: 'DELETE' });
}

// --- presets ---

export type PresetId = 'read-write' | 'read' | 'capture';

export interface PermissionPreset {
  id: PresetId;
  label: string;
  description: string;
  scopes: TokenScope[];
  needsWriteRole: boolean;
}

export const PRESETS: readonly PermissionPreset[] = [
  {
    id: 'read-write',
    label: 'Read & write (CLI, MCP, Capture)',
    description: 'Search, read, create and edit notes and database rows, plus Inbox capture.',
    scopes: ['read', 'write', 'capture'],
    needsWriteRole: true,
  },
  { id: 'read', label: 'Read only (CLI, MCP)', description: 'Search and read pages and databases. Cannot change anything.', scopes: ['read'], needsWriteRole: false },
  { id: 'capture', label: 'Capture only (Inbox)', description: 'Send links and text into the Inbox. Cannot read or edit notes.', scopes: ['capture'], needsWriteRole: true },
];

/** The presets a person with this role in the chosen workspace may pick. */
export function offeredPresets(role: string | undefined): PermissionPreset[] {
  return role === 'viewer' ? PRESETS.filter((preset) => !preset.needsWriteRole) : [...PRESETS];
}

export const EXPIRY_CHOICES: readonly { label: string; days: number | null }[] = [
  { label: 'No expiry', days: null },
  { label: '30 days', days: 30 },
  { label: '90 days', days: 90 },
  { label: '1 year', days: 365 },
];

export const MAX_DAILY_LIMIT = 1_000_000;

/** The daily limit field: empty is no limit, digits from 1 to 1,000,000 a limit, anything else invalid. */
export function readDailyLimit(typed: string): { valid: true; limit: number | null } | { valid: false } {
  const trimmed = typed.trim();
  if (trimmed === '') return { valid: true, limit: null };
  if (!/^[0-9]+$/.test(trimmed)) return { valid: false };
  const limit = Number(trimmed);
  return limit >= 1 && limit <= MAX_DAILY_LIMIT ? { valid: true, limit } : { valid: false };
}

// --- what a token row says ---

export function scopeSummary(scopes: readonly TokenScope[]): string | null {
  const has = (scope: TokenScope) => scopes.includes(scope);
  if (has('read') && has('write')) return 'Read & write';
  if (has('write')) return 'Write';
  if (has('read') && has('capture')) return 'Read & capture';
  if (has('read')) return 'Read only';
  if (has('capture')) return 'Capture only';
  return null;
}

const DATE_FORMAT = new Intl.DateTimeFormat('en-US', { day: 'numeric', month: 'short', year: 'numeric' });

export function tokenDate(iso: string): string {
  const time = Date.parse(iso);
  return Number.isNaN(time) ? iso : DATE_FORMAT.format(time);
}

export function tokenName(token: Pick<ApiToken, 'name'>): string {
  return token.name.trim() === '' ? 'Untitled token' : token.name;
}

/** The usage part of a token's line, when it writes, wrote lately or has a limit. */
export function usageText(token: Pick<ApiToken, 'scopes' | 'writesLast24h' | 'dailyWriteLimit'>): string | null {
  const writes = token.writesLast24h ?? 0;
  const limit = token.dailyWriteLimit ?? null;
  if (!token.scopes.includes('write') && writes === 0 && limit === null) return null;
  if (limit !== null) return `${writes} of ${limit} changes in the last 24 hours`;
  return `${writes} ${writes === 1 ? 'change' : 'changes'} in the last 24 hours`;
}

export function tokenLine(token: ApiToken, now: number): string {
  const expires = token.expiresAt === null ? 'No expiry' : (Date.parse(token.expiresAt) <= now ? 'Expired ' : 'Expires ') + tokenDate(token.expiresAt);
  const parts = [
    token.workspaceName ?? 'Unknown workspace',
    scopeSummary(token.scopes),
    token.start + '…',
    'Created ' + tokenDate(token.createdAt),
    token.lastUsedAt === null ? 'Never used' : 'Last used ' + tokenDate(token.lastUsedAt),
    expires,
    usageText(token),
  ];
  return parts.filter((part): part is string => part !== null).join(' · ');
}

/** The server's own words for a failed request, else the fallback. */
export function serverMessage(error: unknown, fallback: string): string {
  const body = (error as { body?: { error?: { message?: unknown } } } | null)?.body;
  const message = body?.error?.message;
  return typeof message === 'string' && message.trim() !== '' ? message : fallback;
}
