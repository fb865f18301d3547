// @vitest-environment happy-dom
// The page menu as the slash menu opens it, on a real bound editor with its menus over fake page searches.
import { TextSelection } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { prepareEditorDom } from '../../testing/editor-dom';
import type { PageSearchResult } from '../core/editor-context';
import { destroyMounted, mountEditor } from '../core/testing/mounted';
import { writeFragment } from '../schema';
import { database, doc, p, pageLink, shape } from '../schema/test-notation';
import { attachEditorMenus } from './editor-menus';

prepareEditorDom();

afterEach(destroyMounted);

const PAGES: PageSearchResult[] = [{ id: 'plans', title: 'Plans', path: [] }];
const DATABASES: PageSearchResult[] = [{ id: 'db1', title: 'Tasks', path: ['Work'], note: 'On this page' }];

function setUp(databases: PageSearchResult[] = DATABASES) {
  const ydoc = new Y.Doc();
  writeFragment(ydoc.getXmlFragment('content'), doc(p('')), 'storage');
  const pages = {
    search: vi.fn(async () => PAGES),
    createPage: vi.fn(async () => 'new'),
    searchDatabases: vi.fn(async () => databases),
  };
  const view = mountEditor(ydoc, 'w:p', {
    attach: (mounted) =>
      attachEditorMenus(mounted, {
        pages,
        slash: { context: () => ({ databases: true, databaseSearch: true }), hostItem: () => {} },
      }),
  });
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 3)));
  return { view, pages };
}

const menu = () => document.querySelector<HTMLElement>('.trigger-menu:not([hidden])')!;
const options = () => [...menu().querySelectorAll<HTMLElement>('[role="option"]')];

const enter = (view: EditorView) => view.dom.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));

/** Types "/" and the query, then takes the first slash item, which must be the one with that label. */
function slashItem(view: EditorView, query: string, label: string): void {
  view.dispatch(view.state.tr.insertText('/'));
  view.dispatch(view.state.tr.insertText(query));
  expect(document.querySelector('.slash-menu [role="option"]')?.textContent).toContain(label);
  enter(view);
}

describe('the page menu opened from the slash menu', () => {
  it.each([
    ['"Linked database" lists databases and puts a database block there', 'linked', 'Linked database', 'Link a database', database('db1')],
    ['"Link to page" lists pages and puts a page link block there', 'link to', 'Link to page', 'Link to a page', pageLink('plans')],
  ])('%s', async (_name, query, item, label, block) => {
    const { view } = setUp();
    slashItem(view, query, item);
    await vi.waitFor(() => expect(options()).toHaveLength(1));
    expect(menu().getAttribute('aria-label')).toBe(label);
    enter(view);
    await vi.waitFor(() => expect(shape(view.state.doc)).toEqual(shape(doc(block))));
  });

  it('shows a database "On this page", offers no page to create, and says "No databases found" without any', async () => {
    const { view, pages } = setUp();
    slashItem(view, 'linked', 'Linked database');
    await vi.waitFor(() => expect(options()).toHaveLength(1));
    expect(options()[0].textContent).toContain('On this page');
    view.dispatch(view.state.tr.insertText('zzz'));
    await vi.waitFor(() => expect(pages.searchDatabases).toHaveBeenLastCalledWith('zzz'));
    expect(pages.search).not.toHaveBeenCalled();
    pages.searchDatabases.mockResolvedValue([]);
    view.dispatch(view.state.tr.insertText('z'));
    await vi.waitFor(() => expect(menu().textContent).toContain('No databases found'));
  });

  it('goes back to pages for "[[" typed after a database was linked', async () => {
    const { view, pages } = setUp();
    slashItem(view, 'linked', 'Linked database');
    await vi.waitFor(() => expect(options()).toHaveLength(1));
    view.dom.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    view.dispatch(view.state.tr.insertText(' [['));
    await vi.waitFor(() => expect(pages.search).toHaveBeenCalled());
    expect(menu().getAttribute('aria-label')).toBe('Link to a page');
  });
});
