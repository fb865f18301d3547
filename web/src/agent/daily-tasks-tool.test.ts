import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fid, O, P } from '../databases/testing/fixture';
import { setDailyTaskSources } from '../documents/user-doc';
import { openAgentWorkspace, type AgentWorkspace } from './testing/agent-workspace';

const R1 = fid('r1');
const R2 = fid('r2');

let w: AgentWorkspace;
let db: string;
beforeEach(async () => {
  // Only the clock is fixed: the document manager's timers run as usual.
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2026-12-08T10:00:00Z'));
  w = await openAgentWorkspace('page Notes');
  db = await w.addDatabase([
    { id: R1, title: 'Draft', cells: { [P.status]: O.doing } },
    { id: R2, title: 'Later', cells: { [P.status]: O.todo } },
  ]);
});
afterEach(() => {
  w.close();
  vi.useRealTimers();
});

describe('daily_tasks', () => {
  it('reads today\'s open tasks of each source, in progress first, and says which sources it skipped', async () => {
    setDailyTaskSources(w.userDoc, [{ databaseId: db }, { databaseId: 'Gone' }, { databaseId: 'Notes' }]);
    const answer = await w.call('daily_tasks', {}, { timeZone: 'Europe/Berlin' });
    expect(answer).toMatchObject({ day: '2026-12-08', timeZone: 'Europe/Berlin', thisDay: null });
    expect(answer.today).toEqual([
      {
        databaseId: db,
        name: 'Tasks',
        hidden: 0,
        tasks: [
          { rowId: R1, databaseId: db, title: 'Draft', stage: 'in_progress', option: 'In progress' },
          { rowId: R2, databaseId: db, title: 'Later', stage: 'todo', option: 'Not started' },
        ],
      },
    ]);
    expect(answer.skipped).toEqual([
      { databaseId: 'Gone', reason: 'not found' },
      { databaseId: 'Notes', reason: 'not a database' },
    ]);
    expect(answer.hint).toBeUndefined();
  });

  it('reads an earlier day as what happened on it', async () => {
    setDailyTaskSources(w.userDoc, [{ databaseId: db }]);
    const answer = await w.call('daily_tasks', { day: '2026-12-01' });
    expect(answer).toMatchObject({ day: '2026-12-01', today: null, thisDay: { completed: [], started: [] } });
  });

  it('hints when no source is set', async () => {
    expect(await w.call('daily_tasks', {})).toMatchObject({ today: [], skipped: [], hint: expect.stringContaining('No Daily tasks sources') });
  });

  it.each([
    ['a day that does not exist', { day: '2026-02-30' }, {}, 'day must be a real date as YYYY-MM-DD, got: 2026-02-30'],
    ['a day in another form', { day: '8.12.2026' }, {}, 'day must be a real date as YYYY-MM-DD, got: 8.12.2026'],
    ['no user document', {}, { userDoc: undefined }, 'The Daily tasks sources are not available here.'],
  ])('refuses %s', async (_, input, over, error) => {
    expect(await w.call('daily_tasks', input, over)).toEqual({ error });
  });
});
