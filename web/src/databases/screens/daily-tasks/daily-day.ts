// The daily-tasks block's rules without a screen: its stored sources, the day it shows, the "since" day, the
// headings, and the value that ticks, starts or reopens a task.
import type { DailyTaskSource } from '../../../documents/user-doc';
import { addDays } from '../../dates';
import type { PropertyRecord, StatusGroup } from '../../layout';

const LOOK_BACK_DAYS = 14;

/** The block's `sources` attribute: a JSON list of {databaseId, viewId?}, repeats and empty ids dropped. */
export function parseSources(text: string): DailyTaskSource[] {
  let list: unknown;
  try {
    list = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(list)) return [];
  const seen = new Set<string>();
  const sources: DailyTaskSource[] = [];
  for (const item of list) {
    if (typeof item !== 'object' || item === null) continue;
    const { databaseId, viewId } = item as Record<string, unknown>;
    if (typeof databaseId !== 'string' || databaseId === '' || seen.has(databaseId)) continue;
    seen.add(databaseId);
    sources.push(typeof viewId === 'string' && viewId !== '' ? { databaseId, viewId } : { databaseId });
  }
  return sources;
}

export const writeSources = (sources: readonly DailyTaskSource[]): string => (sources.length === 0 ? '' : JSON.stringify(sources));

/** The latest day within the 14 days before `day` that has a journal page; null when none. */
export function sinceDay(day: string, journalDays: ReadonlySet<string>): string | null {
  for (let back = 1; back <= LOOK_BACK_DAYS; back++) {
    const candidate = addDays(day, -back);
    if (journalDays.has(candidate)) return candidate;
  }
  return null;
}

export function longDate(day: string, locale: string): string {
  const [year, month, date] = day.split('-').map(Number);
  return new Intl.DateTimeFormat(locale, { weekday: 'long', month: 'long', day: 'numeric', year: 'numeric', timeZone: 'UTC' }).format(Date.UTC(year, month - 1, date));
}

export function shortDate(day: string, locale: string): string {
  const [year, month, date] = day.split('-').map(Number);
  return new Intl.DateTimeFormat(locale, { month: 'short', day: 'numeric', timeZone: 'UTC' }).format(Date.UTC(year, month - 1, date));
}

/** The heading over what was finished and started since the last active day. */
export function sinceHeading(since: string | null, day: string, locale: string): string {
  if (since === null) return 'Yesterday';
  if (since === addDays(day, -1)) return 'Yesterday · ' + longDate(since, locale);
  return 'Since ' + longDate(since, locale);
}

/** The note beside an open task in progress: the start day as a weekday within six days, else a short date. */
export function sinceNote(startDay: string, day: string, locale: string): string {
  const [year, month, date] = startDay.split('-').map(Number);
  const weekday = new Intl.DateTimeFormat(locale, { weekday: 'long', timeZone: 'UTC' }).format(Date.UTC(year, month - 1, date));
  return 'since ' + (startDay < addDays(day, -6) ? shortDate(startDay, locale) : weekday);
}

export type TaskMove = 'complete' | 'start' | 'reopen';

const GROUP_OF: Record<TaskMove, StatusGroup> = { complete: 'done', start: 'in_progress', reopen: 'todo' };

/** The cell value that moves a task, or the refusal to show. */
export function taskValue(task: PropertyRecord, move: TaskMove): { value: unknown } | { refusal: string } {
  if (task.type === 'checkbox') return { value: move === 'complete' };
  const group = GROUP_OF[move];
  const option = task.options.find((candidate) => (candidate.group ?? 'todo') === group);
  if (option) return { value: option.id };
  if (move === 'complete') return { refusal: task.name + ' has no Done option' };
  return move === 'reopen' ? { value: null } : { refusal: task.name + ' has no In progress option' };
}
