// What agents changed in a workspace, from the server's activity log, a page of 25 entries at a time, and the undo
// of single entries or of several. A conflict (409 UNDO_CONFLICT) means the target changed since; the caller
// asks before repeating with `force`.
import { readActivity, type ActivityEntry, type ActivityPage } from '../../chat/activity-log';

export { isUndoConflict, readEntry, undoEntries, undoEntry, UNDO_CONFLICT, type ActivityEntry, type ActivityPage, type UndoManyResult } from '../../chat/activity-log';

export const ACTIVITY_KEY = ['agent-activity'] as const;
export const ACTIVITY_PAGE = 25;

/** The filter's choice: everything, the built-in assistant, or one token. */
export type ActivityFilter = { kind: 'all' } | { kind: 'chat' } | { kind: 'token'; tokenId: string };

export function activityQuery(filter: ActivityFilter, cursor: string | null): string {
  const params = new URLSearchParams({ limit: String(ACTIVITY_PAGE) });
  if (cursor) params.set('cursor', cursor);
  if (filter.kind === 'chat') params.set('source', 'chat');
  if (filter.kind === 'token') params.set('tokenId', filter.tokenId);
  return params.toString();
}

export const listActivity = (workspaceId: string, filter: ActivityFilter, cursor: string | null): Promise<ActivityPage> =>
  readActivity(workspaceId, new URLSearchParams(activityQuery(filter, cursor)));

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
