// @vitest-environment happy-dom
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { reactRootPerTest } from '../../../testing/react-root';
import { renameNode } from '../../../documents/tree-changes';
import { getNode } from '../../../documents/tree-queries';
import { openDatabase } from '../../testing/open-database';
import { todayJournalDate } from '../../../model/journal-date';
import { makeDatabase, P, VIEW_ID, type Fixture } from '../../testing/fixture';
import { useDatabase } from '../database-context';
import { TemplateEditor } from '../templates/template-editor';
import { buttonIn, settle, showDatabase, snapshotOf, typeInto } from '../testing/show-database';
import { PEEK_MODE_KEY, readPeekMode } from './peek-mode';
import { RowPanel } from './row-panel';

const mount = reactRootPerTest();
const show = (fixture: Fixture, children: React.ReactNode) => showDatabase(mount, fixture, children);
const snapshot = snapshotOf;
const type = typeInto;
const field = (label: string) => mount.container.querySelector<HTMLInputElement>(`[aria-label="${label}"]`)!;
const button = (label: string) => buttonIn(mount.container, label);

function Panel({ rowId }: { rowId: string }) {
  const { localEdits } = useDatabase();
  const view = snapshotView(localEdits);
  return view ? <RowPanel rowId={rowId} view={view} order={['r0', 'r1']} onOpen={() => {}} onClose={() => {}} onOpenAsPage={() => {}} /> : null;
}
let current: Fixture;
const snapshotView = (localEdits: ReturnType<typeof useDatabase>['localEdits']) => {
  const view = snapshot(current).views.find((candidate) => candidate.id === VIEW_ID);
  return view ? localEdits.apply(view) : undefined;
};

afterEach(() => localStorage.clear());

describe('the row panel', () => {
  it('follows a title stored elsewhere while nothing is typed, and leaving the field then stores nothing', async () => {
    current = makeDatabase({ only: [P.title, P.text] });
    current.addRow({ id: 'r0', title: 'Old' });
    show(current, <Panel rowId="r0" />);
    await settle();
    const title = field('Row title');
    expect(title.value).toBe('Old');
    const stored = () => getNode(current.indexDoc, 'r0')?.title;
    // Another tab (or a template) renames the row while the panel is open.
    act(() => renameNode(current.indexDoc, 'r0', 'New'));
    expect(title.value).toBe('New');
    act(() => title.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    expect(stored()).toBe('New');
    type(title, 'Typed');
    act(() => title.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    expect(stored()).toBe('Typed');
  });
});

describe('the template editor', () => {
  it('stores the markers by their names and an emptied default title as none', async () => {
    current = makeDatabase({ only: [P.title, P.date, P.people] });
    const id = openDatabase(current).actions.addTemplate({ name: 'Daily', defaultTitle: 'Standup' })!;
    show(current, <TemplateEditor templateId={id} onBack={() => {}} onOpenTemplate={() => {}} />);
    await settle();
    const template = () => snapshot(current).templates.find((candidate) => candidate.id === id)!;
    expect(field('Template name').value).toBe('Daily');
    act(() => button("Use today's date").click());
    act(() => button('Use creator').click());
    expect(template().cells).toEqual({ [P.date]: '@today', [P.people]: '@me' });
    const lines = [...mount.container.querySelectorAll('[aria-label="Template properties"] [data-row-property]')].map((line) => line.textContent);
    expect(lines).toEqual(['DueToday (when created)', 'OwnerMe (creator)']);
    type(field('Default row title'), '');
    expect(template().defaultTitle).toBeUndefined();
    type(field('Template name'), 'Weekly');
    expect(template().name).toBe('Weekly');
  });

  it("stores a day picked in a template's date cell in the template, not in a row", async () => {
    current = makeDatabase({ only: [P.title, P.date] });
    const id = openDatabase(current).actions.addTemplate({ name: 'Daily' })!;
    show(current, <TemplateEditor templateId={id} onBack={() => {}} onOpenTemplate={() => {}} />);
    await settle();
    act(() => mount.container.querySelector<HTMLElement>('[aria-label="Template properties"] [role="button"][aria-label="Due"]')!.click());
    // The calendar opens on this month; the 15th of it is picked.
    const fifteenth = [...mount.container.querySelectorAll<HTMLButtonElement>('[data-day] button')].find((day) => day.textContent === '15')!;
    act(() => fifteenth.click());
    expect(snapshot(current).templates[0].cells).toEqual({ [P.date]: { start: todayJournalDate().slice(0, 8) + '15' } });
  });
});

describe('where rows open', () => {
  it.each([
    ['center', 'center'],
    ['side', 'side'],
    ['CENTER', 'side'],
    [null, 'side'],
  ])('a stored %s opens rows in the %s peek', (stored, mode) => {
    if (stored !== null) localStorage.setItem(PEEK_MODE_KEY, stored);
    expect(readPeekMode()).toBe(mode);
  });
});
