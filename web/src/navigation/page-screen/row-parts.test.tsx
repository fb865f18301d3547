// @vitest-environment happy-dom
import { act } from 'react';
import * as Y from 'yjs';
import { describe, expect, it } from 'vitest';
import { reactRootPerTest } from '../../testing/react-root';
import { createNode } from '../../documents/tree-changes';
import { isInTrash } from '../../documents/tree-queries';
import { pageFragment } from '../../editor/schema/fragment';
import { rowsMap } from '../../databases/layout';
import { makeDatabase, P, USER, type Fixture } from '../../databases/testing/fixture';
import { openDatabase } from '../../databases/testing/open-database';
import { settle, showDatabase, snapshotOf } from '../../databases/screens/testing/show-database';
import { useWorkspace } from '../../workspaces/workspace-provider';
import { ROW_TRASHED, RowPageProperties, RowTemplateBar, useRowDatabase } from './row-parts';

const mount = reactRootPerTest();

/** What the page screen draws of a page that may be a row: its properties, and the template bar over `body`. */
function RowParts({ pageId, body }: { pageId: string; body?: Y.Doc }) {
  const { indexDoc } = useWorkspace();
  const dbId = useRowDatabase(indexDoc, pageId);
  if (!dbId) return null;
  const trashed = isInTrash(indexDoc, pageId);
  return (
    <>
      <RowPageProperties dbId={dbId} rowId={pageId} trashed={trashed} />
      {body && <RowTemplateBar dbId={dbId} rowId={pageId} trashed={trashed} doc={body} />}
    </>
  );
}

function tasks(trashedAt?: number): Fixture {
  const fixture = makeDatabase({ only: [P.title, P.text, P.done] });
  fixture.addRow({ id: 'r1', title: 'Plan', cells: { [P.text]: 'mine' }, trashedAt });
  return fixture;
}

const $ = (selector: string) => mount.container.querySelector<HTMLElement>(selector);
const value = (name: string) => $(`[data-row-properties] [role="button"][aria-label="${name}"]`);
const hasButton = (text: string) => [...mount.container.querySelectorAll('button')].some((button) => button.textContent === text);
/** The row's cells as stored, also while it is in the trash (where the snapshot leaves it out). */
const storedCells = (fixture: Fixture) => rowsMap(fixture.dbDoc).get('r1')?.toJSON();

describe("a row's properties on its page", () => {
  it('shows the properties other than the title and stores a cell changed there', async () => {
    const fixture = tasks();
    showDatabase(mount, fixture, <RowParts pageId="r1" />);
    await settle();
    expect($('[data-row-properties] [role="status"]')).toBeNull();
    expect([...mount.container.querySelectorAll('[data-row-properties] [data-row-property]')].map((line) => line.textContent)).toEqual(['Notesmine', 'Checked']);
    expect($('[data-row-properties] hr')).not.toBeNull();
    expect(hasButton('Add a property')).toBe(true);
    act(() => value('Checked')!.click());
    expect(storedCells(fixture)).toMatchObject({ [P.text]: 'mine', [P.done]: true });
  });

  it('shows a trashed row locked: its values, the lock line, and no edits', async () => {
    const fixture = tasks(5);
    showDatabase(mount, fixture, <RowParts pageId="r1" />);
    await settle();
    expect($('[data-row-properties] [role="status"]')?.textContent).toBe(ROW_TRASHED);
    expect(value('Notes')?.textContent).toBe('mine');
    act(() => value('Checked')!.click());
    act(() => void value('Notes')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    expect($('[data-row-properties] input:not([type="checkbox"]), [data-row-properties] textarea')).toBeNull();
    expect(hasButton('Add a property')).toBe(false);
    expect(storedCells(fixture)).toEqual({ [P.text]: 'mine' });
  });

  it.each([
    ['a page at the top', null],
    ['a page under a page', 'parent'],
  ])('draws nothing for %s', async (_name, parentId) => {
    const fixture = tasks();
    createNode(fixture.indexDoc, { id: 'parent', kind: 'page', title: 'Parent', parentId: null, userId: USER });
    createNode(fixture.indexDoc, { id: 'p1', kind: 'page', title: 'Notes', parentId, userId: USER });
    showDatabase(mount, fixture, <RowParts pageId="p1" body={new Y.Doc()} />);
    await settle();
    expect(mount.container.innerHTML).toBe('');
  });
});

describe("the template bar over a row's body", () => {
  const bar = () => $('[data-use-template]');

  it("offers the database's templates while the body is empty, applies the one chosen, and goes once it is written", async () => {
    const fixture = tasks();
    openDatabase(fixture).actions.addTemplate({ name: 'Daily', icon: '🗓' });
    openDatabase(fixture).actions.addTemplate({ name: '' });
    const body = new Y.Doc();
    showDatabase(mount, fixture, <RowParts pageId="r1" body={body} />);
    await settle();
    expect([...bar()!.querySelectorAll('button')].map((button) => button.textContent)).toEqual(['🗓 Daily', 'Untitled template']);
    act(() => bar()!.querySelector('button')!.click());
    expect(snapshotOf(fixture).rows.get('r1')?.icon).toBe('🗓');
    act(() => pageFragment(body).insert(0, [new Y.XmlElement('blockGroup'), new Y.XmlElement('blockGroup')]));
    expect(bar()).toBeNull();
  });

  it('is not offered on a trashed row', async () => {
    const fixture = tasks(5);
    openDatabase(fixture).actions.addTemplate({ name: 'Daily' });
    showDatabase(mount, fixture, <RowParts pageId="r1" body={new Y.Doc()} />);
    await settle();
    expect($('[data-row-properties]')).not.toBeNull();
    expect(bar()).toBeNull();
  });
});
