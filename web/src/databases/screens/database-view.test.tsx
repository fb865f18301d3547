// @vitest-environment happy-dom
import { act } from 'react';
import * as Y from 'yjs';
import { describe, expect, it } from 'vitest';
import { reactRootPerTest } from '../../testing/react-root';
import { nodesMap, settingsMap } from '../../model/node-record';
import { ORIGIN_LOCAL } from '../../documents/origins';
import type { LocalWorkspace } from '../../documents/workspace-registry';
import { makeDatabase, P, VIEW_ID, type Fixture } from '../testing/fixture';
import { useDatabase } from './database-context';
import { LOCAL_WORKSPACE, showDatabase } from './testing/show-database';
import { DatabaseView } from './database-view';
import { acquireDatabase } from './observer';

const mount = reactRootPerTest();

// happy-dom lays nothing out: the table's scroller gets the size of a window, so the list mounts its rows.
for (const [name, size] of [
  ['clientHeight', 600],
  ['clientWidth', 1000],
] as const) {
  Object.defineProperty(HTMLElement.prototype, name, {
    configurable: true,
    get(this: HTMLElement) {
      return this.hasAttribute('data-table-scroller') ? size : 0;
    },
  });
}

const local = LOCAL_WORKSPACE;
const viewer: LocalWorkspace = { ...local, server: true, accountId: 'a', role: 'viewer' };

function fruit(): Fixture {
  const fixture = makeDatabase({ only: [P.title, P.number] });
  ['Pears', 'Apples', 'Figs'].forEach((title, i) => fixture.addRow({ id: 'r' + i, title, cells: { [P.number]: i } }));
  return fixture;
}

const titles = () =>
  [...mount.container.querySelectorAll('[role="row"][data-row-id]')].map(
    (row) => (row.querySelector('[role="gridcell"] .truncate') as HTMLElement | null)?.textContent ?? '',
  );

const show = (fixture: Fixture, info: LocalWorkspace, children = <DatabaseView />) => showDatabase(mount, fixture, children, info);

function LocalSort() {
  const { localEdits, readOnly } = useDatabase();
  return (
    <button type="button" data-local-sort="" data-read-only={readOnly} onClick={() => localEdits.set(VIEW_ID, { sorts: [{ propId: P.title, dir: 'asc' }] })}>
      sort
    </button>
  );
}

describe('the database screen', () => {
  it('fails outside a provider with its sentence', () => {
    const Probe = () => {
      useDatabase();
      return null;
    };
    expect(() => mount.render(<Probe />)).toThrow('useDatabase must be used within a DatabaseProvider');
  });

  it('lets a read-only database be sorted on screen without writing, and shows the stored view again when remounted', () => {
    const fixture = fruit();
    let updates = 0;
    fixture.dbDoc.on('update', () => updates++);
    show(
      fixture,
      viewer,
      <>
        <LocalSort />
        <DatabaseView />
      </>,
    );
    expect(titles()).toEqual(['Pears', 'Apples', 'Figs']);
    const button = mount.container.querySelector<HTMLElement>('[data-local-sort]')!;
    expect(button.dataset.readOnly).toBe('true');
    act(() => button.click());
    expect(titles()).toEqual(['Apples', 'Figs', 'Pears']);
    expect(updates).toBe(0);
    mount.render(<div />);
    show(fixture, viewer);
    expect(titles()).toEqual(['Pears', 'Apples', 'Figs']);
  });

  it('refuses a new row while read-only, focusing nothing and opening no editor', () => {
    const fixture = fruit();
    show(fixture, viewer);
    const button = [...mount.container.querySelectorAll('button')].find((candidate) => candidate.textContent === 'New row')!;
    expect(button.disabled).toBe(true);
    act(() => button.click());
    expect(mount.container.querySelector('[role="gridcell"][aria-selected="true"]')).toBeNull();
    expect(mount.container.querySelector('[role="gridcell"] input, [role="gridcell"] textarea')).toBeNull();
  });

  it('opens the title editor of a row added from the toolbar', () => {
    const fixture = fruit();
    show(fixture, local);
    const button = [...mount.container.querySelectorAll('button')].find((candidate) => candidate.textContent === 'New row')!;
    act(() => button.click());
    const editor = mount.container.querySelector<HTMLInputElement>('[role="gridcell"] input[aria-label="Name"]');
    expect(editor).not.toBeNull();
    expect(titles()).toHaveLength(4);
  });

  it('opens a column’s menu in the body, not inside the page element the database is drawn in', () => {
    // A page's scroller contains its painting, so a fixed menu inside it would stand against the scroller.
    show(fruit(), local);
    const header = mount.container.querySelector<HTMLButtonElement>('button[aria-label="Name, Title property"]')!;
    act(() => header.click());
    const menu = document.querySelector('[role="dialog"][aria-label="Property Name"]');
    expect(menu?.parentElement).toBe(document.body);
    expect(mount.container.contains(menu)).toBe(false);
  });

  it('heads the selection column "Select rows", whose checkbox selects every listed row', () => {
    show(fruit(), local);
    const header = mount.container.querySelector('[role="columnheader"][aria-label="Select rows"]')!;
    const all = header.querySelector<HTMLInputElement>('input[type="checkbox"]')!;
    expect(all.getAttribute('aria-label')).toBe('Select all rows');
    const ticked = () => [...mount.container.querySelectorAll<HTMLInputElement>('input[aria-label="Select row"]')].map((box) => box.checked);
    expect(ticked()).toEqual([false, false, false]);
    act(() => all.click());
    expect(ticked()).toEqual([true, true, true]);
    expect(all.checked).toBe(true);
  });
});

describe('the shared observer', () => {
  it('is one per document, counted, and tells a row’s listeners only about that row', () => {
    const fixture = fruit();
    const undo = new Y.UndoManager(nodesMap(fixture.indexDoc));
    const first = acquireDatabase(fixture.dbDoc, fixture.indexDoc, fixture.dbId, undo);
    const second = acquireDatabase(fixture.dbDoc, fixture.indexDoc, fixture.dbId, undo);
    expect(second.observer).toBe(first.observer);
    const heard: string[] = [];
    const stop = first.observer.subscribeRow('r1', () => heard.push('r1'));
    fixture.dbDoc.transact(() => (fixture.dbDoc.getMap('rows').get('r0') as Y.Map<unknown>).set(P.number, 9), ORIGIN_LOCAL);
    fixture.dbDoc.transact(() => (fixture.dbDoc.getMap('rows').get('r1') as Y.Map<unknown>).set(P.number, 9), ORIGIN_LOCAL);
    expect(heard).toEqual(['r1']);
    stop();
    first.release();
    second.release();
    const third = acquireDatabase(fixture.dbDoc, fixture.indexDoc, fixture.dbId, undo);
    expect(third.observer).not.toBe(first.observer);
    third.release();
  });
});
