// @vitest-environment happy-dom
// The palette and the search screen over a real memory store and an opened workspace: typing lists pages and
// block hits, an older query's late answer never shows, the keys move, open and close, and the screen keeps its
// query in the address.
import { act } from 'react';
import { createMemoryHistory, createRootRoute, createRoute, createRouter, Outlet, RouterProvider, type AnyRouter } from '@tanstack/react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPageTemplate } from '../../documents/page-templates';
import { createNode, trashNode } from '../../documents/tree-changes';
import { getNode } from '../../documents/tree-queries';
import { propertiesMap, rowsMap } from '../../databases/layout';
import * as Y from 'yjs';
import { touchRecent } from '../../documents/user-doc';
import { createWorkspaceRegistry } from '../../documents/workspace-registry';
import { replacePageContent } from '../../editor/edits/page-content';
import { doc, p } from '../../editor/schema/test-notation';
import { readPage } from '../../editor/schema';
import { createValueStore } from '../../navigation/shell-state/value-store';
import { ShellContext, type ShellValue } from '../../navigation/shell-state/use-shell';
import type { LocalStoreHandle } from '../../store/client/local-store';
import { MemoryStore } from '../../store/memory/memory-store';
import type { SearchHit, SearchOptions } from '../../store/protocol';
import { reactRootPerTest } from '../../testing/react-root';
import { openWorkspace } from '../../workspaces/open-workspace';
import { StoreProvider } from '../../workspaces/store-context';
import { WorkspaceValueProvider, type WorkspaceValue } from '../../workspaces/workspace-provider';
import { ThemeProvider } from '../boot/theme';
import { localGraphOpen, setLocalGraphOpen } from '../../navigation/page-screen/local-graph-open';
import { CommandPalette } from './command-palette';
import { paletteOpen, setPaletteOpen } from './palette-open';
import { SearchScreen } from './search-screen';

const root = reactRootPerTest();
const querySearch = (raw: Record<string, unknown>) => (typeof raw.q === 'string' && raw.q !== '' ? { q: raw.q } : {});
// Each test its own workspace: the document managers are shared by workspace id.
let count = 0;
let WS = '';
const here = (path: string) => '/w/' + WS + path;

/** A memory store whose searches for the held queries wait until let go. */
class HeldSearchStore extends MemoryStore {
  readonly asked: string[] = [];
  private readonly held = new Map<string, Promise<void>>();
  private readonly release = new Map<string, () => void>();
  hold(query: string) {
    this.held.set(query, new Promise((resolve) => this.release.set(query, resolve)));
  }
  letGo(query: string) {
    this.release.get(query)?.();
  }
  override async search(workspaceId: string, query: string, options?: SearchOptions): Promise<SearchHit[]> {
    this.asked.push(query);
    await this.held.get(query);
    return super.search(workspaceId, query, options);
  }
}

let cleanup: (() => void) | null = null;
beforeEach(() => {
  localStorage.clear();
  setPaletteOpen(false);
});
afterEach(() => {
  cleanup?.();
  cleanup = null;
});

async function writePage(workspace: WorkspaceValue, id: string, title: string, text: string | null, extra: { parentId?: string | null; updatedAt?: number } = {}) {
  createNode(workspace.indexDoc, { id, kind: 'page', title, parentId: extra.parentId ?? null, updatedAt: extra.updatedAt, userId: workspace.userId });
  if (text === null) return;
  const handle = await workspace.docs.openPage(id);
  replacePageContent(handle.doc, doc(p(text)));
  handle.release();
}

async function mount(start = '/home') {
  WS = 'w' + ++count;
  const store = new HeldSearchStore();
  const registry = createWorkspaceRegistry(store, { withLock: (_: string, work: () => Promise<unknown>) => work() } as never);
  await registry.addWorkspace({ id: WS, name: 'Notes', createdAt: 1 });
  const opened = await openWorkspace(store, registry, WS);
  if (opened.state.kind !== 'ready') throw new Error('workspace did not open');
  const workspace = opened.state.value;
  cleanup = () => opened.close();
  await writePage(workspace, 'work', 'Work', null);
  await writePage(workspace, 'plan', 'Plan', 'first steps of the garden', { parentId: 'work', updatedAt: 1 });
  await writePage(workspace, 'project', 'Project plan', 'the roadmap and a garden shed', { updatedAt: 5 });
  await writePage(workspace, 'cafe', 'Café Notes', 'espresso ratios');
  await writePage(workspace, 'old', 'Old garden', 'garden in the trash');
  trashNode(workspace.indexDoc, 'old');
  touchRecent(workspace.userDoc, 'project');
  touchRecent(workspace.userDoc, 'old');
  touchRecent(workspace.userDoc, 'plan');
  await workspace.docs.flush();

  const shell = { isMobile: false, toggleSidebar: vi.fn(), renaming: createValueStore<string | null>(null) } as unknown as ShellValue;
  const rootRoute = createRootRoute({
    component: () => (
      <>
        <Outlet />
        <CommandPalette />
      </>
    ),
  });
  const at = (path: string) => createRoute({ getParentRoute: () => rootRoute, path, component: () => <p data-at={path} /> });
  const router: AnyRouter = createRouter({
    history: createMemoryHistory({ initialEntries: [here(start)] }),
    routeTree: rootRoute.addChildren([
      at('/w/$workspaceId/home'),
      at('/w/$workspaceId/p/$pageId'),
      at('/w/$workspaceId/trash'),
      at('/w/$workspaceId/graph'),
      createRoute({ getParentRoute: () => rootRoute, path: '/w/$workspaceId/search', component: SearchScreen, validateSearch: querySearch }),
    ]),
  });
  await act(() => router.load());
  root.render(
    <StoreProvider value={{ ctx: { store } as unknown as LocalStoreHandle, workspaces: registry }}>
      <WorkspaceValueProvider value={workspace}>
        <ShellContext.Provider value={shell}>
          <ThemeProvider>
            <RouterProvider router={router} />
          </ThemeProvider>
        </ShellContext.Provider>
      </WorkspaceValueProvider>
    </StoreProvider>,
  );
  await act(async () => {});
  return { store, router, workspace, shell };
}

const input = () => document.querySelector<HTMLInputElement>('input[aria-label="Search"]')!;
const options = () => [...document.querySelectorAll<HTMLElement>('[role="option"]')];
const values = () => options().map((option) => option.dataset.value);
const selected = () => document.querySelector<HTMLElement>('[role="option"][aria-selected="true"]')?.dataset.value;
const headings = () => [...document.querySelectorAll('[role="group"]')].map((group) => document.getElementById(group.getAttribute('aria-labelledby')!)?.textContent);
const hitPages = () => values().filter((value) => value?.startsWith('hit:')).map((value) => value!.split(':')[1]);
const settled = (check: () => void) => vi.waitFor(check, { timeout: 10_000 });

async function type(text: string) {
  const field = input();
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  await act(async () => {
    setter.call(field, text);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

async function press(key: string, init: KeyboardEventInit = {}, target: EventTarget = input()) {
  await act(async () => {
    target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init }));
  });
}

const openPalette = () => press('k', { code: 'KeyK', ctrlKey: true }, document.body);

describe('the command palette', () => {
  it('opens with Mod+K on the recent pages and every action, and closes with Escape', async () => {
    await mount();
    expect(input()).toBeFalsy();
    await openPalette();
    expect(document.activeElement).toBe(input());
    expect(input().placeholder).toBe('Search pages and actions');
    expect(headings()).toEqual(['Recent', 'Actions']);
    // The trashed page is left out of the recent ones.
    expect(values().filter((value) => value?.startsWith('recent:'))).toEqual(['recent:plan', 'recent:project']);
    expect(selected()).toBe('recent:plan');
    expect(document.querySelector('[role="dialog"]')?.textContent).toContain('Work');
    await press('Escape');
    expect(paletteOpen.get()).toBe(false);
    expect(input()).toBeFalsy();
  });

  it('lists pages by title and blocks by content once the typing stops, never a trashed page', async () => {
    const { store } = await mount();
    await openPalette();
    await type('garden');
    // "Old garden" is in the trash: no page by title, and its block is not listed either.
    await settled(() => expect(headings()).toEqual(['Content']));
    const content = options().filter((option) => option.dataset.value?.startsWith('hit:'));
    expect(content.map((option) => option.dataset.value?.split(':')[1])).toEqual(expect.arrayContaining(['plan', 'project']));
    expect(content).toHaveLength(2);
    expect(content.map((option) => option.querySelector('mark')?.textContent)).toEqual(['garden', 'garden']);
    expect(store.asked).toEqual(['garden']);
  });

  it('ranks a title starting with the query first whatever the update times', async () => {
    await mount();
    await openPalette();
    await type('plan');
    expect(values().filter((value) => value?.startsWith('page:'))).toEqual(['page:plan', 'page:project']);
  });

  it('sends no search for a blank query and says when nothing matches', async () => {
    const { store } = await mount();
    await openPalette();
    await type('   ');
    expect(headings()).toEqual(['Recent', 'Actions']);
    await type('zzzz');
    await settled(() => expect(document.querySelector('[role="dialog"]')?.textContent).toContain('No results for “zzzz”'));
    expect(store.asked).toEqual(['zzzz']);
  });

  it("never shows an older query's answer that arrives after a newer one", async () => {
    const { store } = await mount();
    store.hold('garden');
    await openPalette();
    await type('garden');
    await settled(() => expect(store.asked).toEqual(['garden']));
    await type('espresso');
    await settled(() => expect(hitPages()).toEqual(['cafe']));
    await act(async () => store.letGo('garden'));
    await act(async () => {});
    expect(hitPages()).toEqual(['cafe']);
  });

  it('moves with the arrow keys across sections, wrapping, and opens the page with Enter', async () => {
    const { router } = await mount();
    await openPalette();
    await type('plan');
    await settled(() => expect(selected()).toBe('page:plan'));
    await press('ArrowDown');
    expect(selected()).toBe('page:project');
    await press('ArrowUp');
    await press('ArrowUp');
    expect(selected()).toBe(values().at(-1));
    await press('ArrowDown');
    await press('ArrowDown');
    await press('Enter');
    expect(paletteOpen.get()).toBe(false);
    expect(router.state.location.pathname).toBe(here('/p/project'));
  });

  it('opens a block hit at its anchor and runs an action after closing', async () => {
    const { router, shell } = await mount();
    await openPalette();
    await type('espresso');
    await settled(() => expect(selected()).toMatch(/^hit:cafe:/));
    const blockId = selected()!.split(':')[2];
    await press('Enter');
    expect(router.state.location.pathname).toBe(here('/p/cafe'));
    expect(router.state.location.hash).toBe('block-' + blockId);

    await openPalette();
    await type('toggle side');
    expect(values()).toEqual(['action:toggle-sidebar']);
    await press('Enter');
    expect(paletteOpen.get()).toBe(false);
    expect(shell.toggleSidebar).toHaveBeenCalledTimes(1);
  });

  it('makes a page from a template and opens it', async () => {
    const { router, workspace } = await mount();
    const template = createPageTemplate(workspace.indexDoc, { name: 'Weekly review', userId: workspace.userId });
    const source = await workspace.docs.openPage(template.id);
    replacePageContent(source.doc, doc(p('What went well')));
    source.release();
    await openPalette();
    await type('weekly');
    await settled(() => expect(values()).toEqual(['template:' + template.id]));
    expect(options()[0].textContent).toBe('New from template: Weekly review');
    await press('Enter');
    expect(paletteOpen.get()).toBe(false);
    await settled(() => expect(router.state.location.pathname).toMatch(new RegExp('^' + here('/p/'))));
    const pageId = decodeURIComponent(router.state.location.pathname.split('/p/')[1]);
    expect(getNode(workspace.indexDoc, pageId)?.title).toBe('Weekly review');
    const made = await workspace.docs.openPage(pageId);
    expect(readPage(made.doc).textContent).toContain('What went well');
    made.release();
  });

  it('offers the local graph only while a page is open, and opens it beside that page', async () => {
    await mount('/home');
    await openPalette();
    await type('local graph');
    await settled(() => expect(document.querySelector('[role="dialog"]')?.textContent).toContain('No results for “local graph”'));
    await press('Escape');
    cleanup?.();
    const { router } = await mount('/p/plan');
    await openPalette();
    await type('local graph');
    expect(values()).toEqual(['action:local-graph']);
    expect(localGraphOpen()).toBe(false);
    await press('Enter');
    await settled(() => expect(localGraphOpen()).toBe(true));
    expect(router.state.location.pathname).toBe(here('/p/plan'));
    setLocalGraphOpen(false);
  });

  it('goes to a row by its key, first in the list, and a key written with a leading zero finds none', async () => {
    const { router, workspace } = await mount();
    createNode(workspace.indexDoc, { id: 'projects', kind: 'database', title: 'Projects', parentId: null, userId: workspace.userId });
    createNode(workspace.indexDoc, { id: 'shed', kind: 'page', title: 'Garden shed', parentId: 'projects', userId: workspace.userId });
    const db = await workspace.docs.openDatabase('projects');
    db.doc.transact(() => {
      const uid = new Y.Map<unknown>();
      propertiesMap(db.doc).set('uid', uid);
      uid.set('type', 'unique_id');
      uid.set('prefix', 'PROJ');
      const row = new Y.Map<unknown>();
      rowsMap(db.doc).set('shed', row);
      row.set('number', 12);
    });
    await openPalette();
    await type('proj-12');
    await settled(() => expect(headings()[0]).toBe('Go to'));
    expect(values()[0]).toBe('row-key:shed');
    expect(options()[0].textContent).toContain('PROJ-12');
    expect(options()[0].textContent).toContain('Projects');
    await type('proj-012');
    await settled(() => expect(values().some((value) => value?.startsWith('row-key:'))).toBe(false));
    db.release();
    await type('proj-12');
    await settled(() => expect(selected()).toBe('row-key:shed'));
    await press('Enter');
    expect(router.state.location.pathname).toBe(here('/p/shed'));
  });

  it('opens in a new window with Ctrl held', async () => {
    await mount();
    const opened = vi.spyOn(window, 'open').mockReturnValue(null);
    await openPalette();
    await type('cafe');
    await press('Enter', { ctrlKey: true });
    expect(opened).toHaveBeenCalledWith(here('/p/cafe'), '_blank', 'noopener');
    opened.mockRestore();
  });
});

describe('the search screen', () => {
  it('takes its query from the address and writes each edit back in place', async () => {
    const { router } = await mount('/search?q=plan');
    expect(input().value).toBe('plan');
    expect(values().filter((value) => value?.startsWith('page:'))).toEqual(['page:plan', 'page:project']);
    const entries = router.history.length;
    await type('cafe');
    expect(router.state.location.search).toEqual({ q: 'cafe' });
    await type('');
    expect(router.state.location.search).toEqual({});
    expect(router.history.length).toBe(entries);
    await act(async () => void router.navigate({ to: '/w/$workspaceId/search', params: { workspaceId: WS }, search: { q: 'espresso' } }));
    expect(input().value).toBe('espresso');
  });

  it('focuses its input when opened without a query', async () => {
    await mount('/search');
    expect(document.activeElement).toBe(input());
    expect(headings()).toEqual(['Recent', 'Actions']);
  });
});
