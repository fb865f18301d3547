import { describe, expect, it } from 'vitest';
import { dailyTasksDigest } from './digest';
import { readSnapshot } from './snapshot';
import { DB_ID, O, P, USER, fid, makeDatabase } from './testing/fixture';

const context = {
  userId: USER,
  locale: 'en-US',
  timeZone: 'UTC',
  now: Date.UTC(2026, 11, 8, 12),
  userName: () => undefined,
};
const at = (day: number, hour = 9) => Date.UTC(2026, 11, day, hour);

function tasks() {
  const db = makeDatabase();
  db.addRow({
    id: fid('r_done7'),
    title: 'done on the 7th',
    cells: { [P.status]: O.done },
    startedAt: at(5),
    doneAt: at(7, 15),
  });
  db.addRow({ id: fid('r_done7a'), title: 'done earlier on the 7th', cells: { [P.status]: O.done }, doneAt: at(7, 8) });
  db.addRow({ id: fid('r_start6'), title: 'started on the 6th', cells: { [P.status]: O.doing }, startedAt: at(6) });
  db.addRow({ id: fid('r_todo'), title: 'to do', cells: { [P.status]: O.todo } });
  db.addRow({ id: fid('r_done8'), title: 'done today', cells: { [P.status]: O.done }, doneAt: at(8, 10) });
  db.addRow({ id: fid('r_old'), title: 'done long ago', cells: { [P.status]: O.done }, doneAt: at(1) });
  return readSnapshot(db.dbDoc, db.indexDoc, db.dbId);
}

const titles = (list: Array<{ title: string }>) => list.map((task) => task.title);

describe('dailyTasksDigest', () => {
  it('collects since the last active day, then the live section in stage order', () => {
    const digest = dailyTasksDigest(
      '2026-12-08',
      '2026-12-08',
      undefined,
      [{ dbId: DB_ID, snapshot: tasks() }],
      new Set(),
      context,
    );
    expect(digest.since).toBe('2026-12-07');
    expect(titles(digest.yesterday.completed)).toEqual(['done earlier on the 7th', 'done on the 7th']);
    expect(digest.yesterday.started).toEqual([]);
    expect(titles(digest.sections![0].tasks)).toEqual(['started on the 6th', 'to do', 'done today']);
    expect(digest.sections![0].tasks[0]).toMatchObject({
      stage: 'in_progress',
      started: true,
      option: { name: 'In progress' },
    });
  });

  it('gives a past day its own lists and no live sections', () => {
    const digest = dailyTasksDigest(
      '2026-12-06',
      '2026-12-08',
      '2026-12-05',
      [{ dbId: DB_ID, snapshot: tasks() }],
      new Set(),
      context,
    );
    expect(titles(digest.yesterday.started)).toEqual(['done on the 7th']);
    expect(titles(digest.thisDay!.started)).toEqual(['started on the 6th']);
    expect(digest.sections).toBeUndefined();
  });

  it('shows 100 of 101 open tasks unless the section is expanded', () => {
    const db = makeDatabase();
    for (let i = 0; i < 101; i++) db.addRow({ id: fid('r' + i), title: 't' + i, cells: { [P.status]: O.todo } });
    const snapshot = readSnapshot(db.dbDoc, db.indexDoc, db.dbId);
    const run = (expanded: Set<string>) =>
      dailyTasksDigest('2026-12-08', '2026-12-08', undefined, [{ dbId: DB_ID, snapshot }], expanded, context)
        .sections![0];
    expect([run(new Set()).tasks.length, run(new Set()).hidden]).toEqual([100, 1]);
    expect([run(new Set([DB_ID])).tasks.length, run(new Set([DB_ID])).hidden]).toEqual([101, 0]);
  });

  it('keeps the finished pool free of the view filter conditions on the task property', () => {
    const snapshot = tasks();
    const view = {
      ...snapshot.views[0],
      filter: { op: 'and' as const, conditions: [{ propId: P.status, operator: 'is_not', value: O.done }] },
    };
    const digest = dailyTasksDigest(
      '2026-12-08',
      '2026-12-08',
      undefined,
      [{ dbId: DB_ID, snapshot, view }],
      new Set(),
      context,
    );
    expect(titles(digest.yesterday.completed)).toEqual(['done earlier on the 7th', 'done on the 7th']);
    expect(titles(digest.sections![0].tasks)).toEqual(['started on the 6th', 'to do']);
  });
});
