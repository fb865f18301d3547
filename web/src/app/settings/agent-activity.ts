// What agents changed in a workspace, from the server's activity log, a page of 25 entries at a time, and the undo
// of single entries or of several. A conflict (409 UNDO_CONFLICT) means the target changed since; the caller
// asks before repeating with `force`.
import { apiFetch, jsonBody } from '../../session/connection';
import { WorkspaceRequestError } from '../../session/errors';

export const ACTIVITY_KEY = ['agent-activity'] as const;
export const ACTIVITY_PAGE = 25;
export const UNDO_CONFLICT = 'UNDO_CONFLICT';

export interface ActivityEntry {
  id: string;
  summary: string;
  targetId?: string;
  targetTitle?: string;
  tokenId?: string;
  tokenName?: string;
  source?: string;
  userId?: string;
  createdAt: string;
  undoneAt?: string;
  undoable: boolean;
}

export interface ActivityPage {
  items: ActivityEntry[];
  nextCursor: string | null;
}

/** The filter's choice: everything, the built-in assistant, or one token. */
export type ActivityFilter = { kind: 'all' } | { kind: 'chat' } | { kind: 'token'; tokenId: string };

const optional = (value: unknown): string | undefined => (typeof value === 'string' && value !== '' ? value : undefined);

export function readEntry(raw: unknown): ActivityEntry | null {
  if (typeof raw !== 'object' || raw === null) return null;
  const loose = raw as Record<string, unknown>;
  const id = optional(loose.id);
  if (!id) return null;
  const entry: ActivityEntry = { id, summary: typeof loose.summary === 'string' ? loose.summary : '', createdAt: optional(loose.createdAt) ?? '', undoable: loose.undoable !== false };
  for (const key of ['targetId', 'targetTitle', 'tokenId', 'tokenName', 'source', 'userId', 'undoneAt'] as const) {
    const value = optional(loose[key]);
    if (value !== undefined) entry[key] = value;
  }
  return entry;
}

const activityPath = (workspaceId: string) => '/api/v1/workspaces/' + encodeURIComponent(workspaceId) + '/activity';

export function activityQuery(filter: ActivityFilter, cursor: string | null): string {
  const params = new URLSearchParams({ limit: String(ACTIVITY_PAGE) });
  if (cursor) params.set('cursor', cursor);
  if (filter.kind === 'chat') params.set('source', 'chat');
  if (filter.kind === 'token') params.set('tokenId', filter.tokenId);
  return params.toString();
}

export async function listActivity(workspaceId: string, filter: ActivityFilter, cursor: string | null): Promise<ActivityPage> {
  const answer = (await (await apiFetch(activityPath(workspaceId) + '?' + activityQuery(filter, cursor))).json()) as { items?: unknown; nextCursor?: unknown } | null;
  const items = Array.isArray(answer?.items) ? answer.items.map(readEntry).filter((entry): entry is ActivityEntry => entry !== null) : [];
  return { items, nextCursor: optional(answer?.nextCursor) ?? null };
}

export async function undoEntry(workspaceId: string, entryId: string, force: boolean): Promise<unknown> {
  const response = await apiFetch(activityPath(workspaceId) + '/' + encodeURIComponent(entryId) + '/undo', { method: 'POST', ...jsonBody(force ? { force: true } : {}) });
  return response.json().catch(() => null);
}

export interface UndoManyResult {
  failed: { id: string; code: string; message: string }[];
  notRun: string[];
}

export async function undoEntries(workspaceId: string, ids: string[], force: boolean): Promise<UndoManyResult> {
  const response = await apiFetch(activityPath(workspaceId) + '/undo', { method: 'POST', ...jsonBody(force ? { ids, force: true } : { ids }) });
  const answer = (await response.json()) as { failed?: unknown; notRun?: unknown } | null;
  const failed = Array.isArray(answer?.failed)
    ? answer.failed.filter((item): item is UndoManyResult['failed'][number] => typeof item === 'object' && item !== null && typeof (item as { id?: unknown }).id === 'string')
    : [];
  const notRun = Array.isArray(answer?.notRun) ? answer.notRun.filter((id): id is string => typeof id === 'string') : [];
  return { failed, notRun };
}

export function isUndoConflict(error: unknown): boolean {
  return error instanceof WorkspaceRequestError && error.status === 409 && error.code === UNDO_CONFLICT;
}

export const CHAT_SOURCE_NAME = 'Norvane AI';
export const DELETED_TOKEN = 'Deleted token';

export function sourceName(entry: Pick<ActivityEntry, 'source' | 'tokenName'>): string {
  if (entry.source === 'chat') return CHAT_SOURCE_NAME;
  return entry.tokenName ?? DELETED_TOKEN;
}

/** The filter's items: all, the assistant, each known token, then token ids met only in the entries. */
export function filterChoices(tokens: readonly { id: string; name: string }[], entries: readonly ActivityEntry[]): { value: string; label: string }[] {
  const choices = [
    { value: 'all', label: 'All changes' },
    { value: 'chat', label: CHAT_SOURCE_NAME },
    ...tokens.map((token) => ({ value: 'token:' + token.id, label: token.name.trim() === '' ? 'Untitled token' : token.name })),
  ];
  const known = new Set(tokens.map((token) => token.id));
  for (const entry of entries) {
    if (!entry.tokenId || known.has(entry.tokenId)) continue;
    known.add(entry.tokenId);
    choices.push({ value: 'token:' + entry.tokenId, label: entry.tokenName ?? DELETED_TOKEN });
  }
  return choices;
}

export function readFilter(value: string): ActivityFilter {
  if (value === 'chat') return { kind: 'chat' };
  if (value.startsWith('token:')) return { kind: 'token', tokenId: value.slice('token:'.length) };
  return { kind: 'all' };
}

export function filterValue(filter: ActivityFilter): string {
  return filter.kind === 'token' ? 'token:' + filter.tokenId : filter.kind;
}

const RELATIVE = new Intl.RelativeTimeFormat('en-US', { numeric: 'auto' });
const STEPS: [Intl.RelativeTimeFormatUnit, number][] = [
  ['year', 365 * 24 * 3600],
  ['month', 30 * 24 * 3600],
  ['week', 7 * 24 * 3600],
  ['day', 24 * 3600],
  ['hour', 3600],
  ['minute', 60],
];

/** "5 minutes ago", "yesterday", "just now". */
export function relativeTime(iso: string, now: number): string {
  const time = Date.parse(iso);
  if (Number.isNaN(time)) return iso;
  const seconds = Math.round((time - now) / 1000);
  for (const [unit, size] of STEPS) if (Math.abs(seconds) >= size) return RELATIVE.format(Math.round(seconds / size), unit);
  return 'just now';
}

export function fullTime(iso: string): string {
  const time = Date.parse(iso);
  return Number.isNaN(time) ? iso : new Intl.DateTimeFormat('en-US', { dateStyle: 'medium', timeStyle: 'short' }).format(time);
}
