// @vitest-environment happy-dom
import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { reactRootPerTest } from '../../../testing/react-root';
import type { LocalWorkspace } from '../../../documents/workspace-registry';
import { addDays } from '../../dates';
import { makeDatabase, O, P, type Fixture } from '../../testing/fixture';
import { openDatabase } from '../../testing/open-database';
import { LOCAL_WORKSPACE, settle, showDatabase, snapshotOf } from '../testing/show-database';

const toast = vi.hoisted(() => Object.assign(vi.fn(), { error: vi.fn() }));
vi.mock('sonner', () => ({ toast }));
const { DailyTasks } = await import('./daily-tasks-block');
const { dayInZone } = await import('../../dates');
const { screenTimeZone } = await import('../database-context');

const mount = reactRootPerTest();
const viewer: LocalWorkspace = { ...LOCAL_WORKSPACE, server: true, accountId: 'a', role: 'viewer' };
beforeEach(() => toast.mockClear());

function tasks(): Fixture {
  const fixture = makeDatabase({ only: [P.title, P.status] });
  fixture.addRow({ id: 'r1', title: 'Write report', cells: { [P.status]: O.todo } });
  return fixture;
}

async function showBlock(fixture: Fixture, info: LocalWorkspace = LOCAL_WORKSPACE, setDay = (_day: string) => {}) {
  showDatabase(
    mount,
    fixture,
    <DailyTasks sources={JSON.stringify([{ databaseId: fixture.dbId }])} day="" editable setSources={() => {}} setDay={setDay} openRow={() => {}} />,
    info,
  );
  await settle();
}

const tick = () => act(() => mount.container.querySelector<HTMLInputElement>('input[aria-label="Complete Write report"]')!.click());
const status = (fixture: Fixture) => snapshotOf(fixture).rows.get('r1')?.cells[P.status];

describe('the daily-tasks block', () => {
  it('ticks a task to its database’s first done option', async () => {
    const fixture = tasks();
    await showBlock(fixture);
    tick();
    expect(status(fixture)).toBe(O.done);
  });

  it('refuses to tick a status without a Done option, naming the property, and stores nothing', async () => {
    const fixture = tasks();
    openDatabase(fixture).actions.setOptionGroup(P.status, O.done, 'in_progress');
    await showBlock(fixture);
    tick();
    expect(toast).toHaveBeenCalledWith('Status has no Done option');
    expect(status(fixture)).toBe(O.todo);
  });

  it('refuses a tick where the source database is read-only, writing nothing', async () => {
    const fixture = tasks();
    let updates = 0;
    fixture.dbDoc.on('update', () => updates++);
    await showBlock(fixture, viewer);
    tick();
    expect(updates).toBe(0);
    expect(toast).toHaveBeenCalledTimes(1);
  });

  it('shows the journal day of the page around it, a past one as that day’s finished and started tasks', async () => {
    const fixture = tasks();
    showDatabase(mount, fixture, <DailyTasks sources={JSON.stringify([{ databaseId: fixture.dbId }])} day="" editable setSources={() => {}} setDay={() => {}} openRow={() => {}} journalDay="2026-01-05" />);
    await settle();
    const headings = [...mount.container.querySelectorAll('h3')].map((heading) => heading.textContent);
    expect(headings).toEqual(['Yesterday', 'Finished this day', 'Started this day']);
  });

  it('pins a past day and refuses one after today', async () => {
    const fixture = tasks();
    const pinned: string[] = [];
    await showBlock(fixture, LOCAL_WORKSPACE, (day) => pinned.push(day));
    act(() => [...mount.container.querySelectorAll('button')].find((button) => button.textContent === 'Today')!.click());
    const field = mount.container.querySelector<HTMLInputElement>('input[aria-label="Pin to date"]')!;
    const today = dayInZone(Date.now(), screenTimeZone());
    const pick = (day: string) =>
      act(() => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(field, day);
        field.dispatchEvent(new Event('input', { bubbles: true }));
      });
    pick(addDays(today, 7));
    expect(pinned).toEqual([]);
    pick(addDays(today, -1));
    expect(pinned).toEqual([addDays(today, -1)]);
  });

  it('lets the sources dialog choose the Status property and add the date columns a database lacks', async () => {
    const fixture = makeDatabase({ only: [P.title, P.status, P.done] });
    fixture.addRow({ id: 'r1', title: 'Write report', cells: { [P.status]: O.todo } });
    await showBlock(fixture);
    const sources = mount.container.querySelector<HTMLButtonElement>('button[aria-label^="Sources"]')!;
    act(() => sources.click());
    await settle();
    const choice = document.querySelector<HTMLSelectElement>('select[aria-label="Status property"]')!;
    expect([...choice.options].map((option) => option.value)).toEqual([P.status, P.done]);
    expect(choice.value).toBe(P.status);
    const note = 'Only Completed on (a checkbox has no In progress)';
    expect(document.body.textContent).not.toContain(note);
    act(() => {
      choice.value = P.done;
      choice.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(snapshotOf(fixture).taskPropId).toBe(P.done);
    expect(document.body.textContent).toContain(note);
    const add = [...document.querySelectorAll('button')].find((button) => button.textContent === 'Add date columns')!;
    expect(add.title).toBe('Shows Started on and Completed on in the table');
    act(() => add.click());
    expect(snapshotOf(fixture).properties.map((property) => property.type)).toEqual(['title', 'status', 'checkbox', 'started_time', 'completed_time']);
    expect([...document.querySelectorAll('button')].some((button) => button.textContent === 'Add date columns')).toBe(false);
  });
});
