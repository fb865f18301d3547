import { describe, expect, it } from 'vitest';
import type { PropertyRecord } from '../../layout';
import { parseSources, sinceDay, sinceHeading, sinceNote, taskValue, writeSources, type TaskMove } from './daily-day';

const status = (groups: Array<'todo' | 'in_progress' | 'done' | undefined>): PropertyRecord =>
  ({ id: 's', name: 'Stage', type: 'status', order: 'a', options: groups.map((group, i) => ({ id: 'o' + i, name: 'O' + i, color: 'default', order: String(i), ...(group ? { group } : {}) })) }) as PropertyRecord;
const checkbox = { id: 'c', name: 'Done', type: 'checkbox', order: 'a', options: [] } as unknown as PropertyRecord;

describe('the daily-tasks block', () => {
  it.each([
    ['a list', '[{"databaseId":"a"},{"databaseId":"b","viewId":"v"}]', [{ databaseId: 'a' }, { databaseId: 'b', viewId: 'v' }]],
    ['repeats and empty ids dropped', '[{"databaseId":"a"},{"databaseId":""},{"databaseId":"a","viewId":"v"},7]', [{ databaseId: 'a' }]],
    ['an empty view id dropped', '[{"databaseId":"a","viewId":""}]', [{ databaseId: 'a' }]],
    ['no list', '{"databaseId":"a"}', []],
    ['broken text', '[{', []],
    ['nothing', '', []],
  ])('reads stored sources: %s', (_name, text, sources) => {
    expect(parseSources(text)).toEqual(sources);
  });

  it('writes no sources as an empty attribute, which the user default then fills', () => {
    expect(writeSources([])).toBe('');
    expect(parseSources(writeSources([{ databaseId: 'a', viewId: 'v' }]))).toEqual([{ databaseId: 'a', viewId: 'v' }]);
  });

  it.each([
    ['the day before', ['2026-03-09', '2026-03-01'], '2026-03-09'],
    ['the latest within 14 days', ['2026-02-26', '2026-03-02'], '2026-03-02'],
    ['the 14th day back still counts', ['2026-02-24'], '2026-02-24'],
    ['the 15th does not', ['2026-02-23'], null],
    ['the day itself does not', ['2026-03-10'], null],
  ])('finds the since day: %s', (_name, days, since) => {
    expect(sinceDay('2026-03-10', new Set(days))).toBe(since);
  });

  it.each([
    [null, 'Yesterday'],
    ['2026-03-09', 'Yesterday · Monday, March 9, 2026'],
    ['2026-03-02', 'Since Monday, March 2, 2026'],
  ])('heads the since part for %s as %j', (since, heading) => {
    expect(sinceHeading(since, '2026-03-10', 'en-US')).toBe(heading);
  });

  it.each([
    ['2026-03-08', 'since Sunday'],
    ['2026-03-04', 'since Wednesday'],
    ['2026-03-03', 'since Mar 3'],
  ])('notes a task started on %s as %j', (startDay, note) => {
    expect(sinceNote(startDay, '2026-03-10', 'en-US')).toBe(note);
  });

  it.each<[string, PropertyRecord, TaskMove, ReturnType<typeof taskValue>]>([
    ['a checkbox ticks', checkbox, 'complete', { value: true }],
    ['a checkbox reopens', checkbox, 'reopen', { value: false }],
    ['a status completes to its first done option', status(['todo', 'done', 'done']), 'complete', { value: 'o1' }],
    ['a status starts at its first in-progress option', status(['todo', 'in_progress', 'in_progress']), 'start', { value: 'o1' }],
    ['an option without a group counts as to-do', status([undefined, 'done']), 'reopen', { value: 'o0' }],
    ['a status without a done option refuses', status(['todo', 'in_progress']), 'complete', { refusal: 'Stage has no Done option' }],
  ])('%s', (_name, task, move, value) => {
    expect(taskValue(task, move)).toEqual(value);
  });
});
