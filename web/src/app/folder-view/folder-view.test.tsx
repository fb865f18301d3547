// @vitest-environment happy-dom
// The workspace home and the folder view over an opened workspace: what they list and say, the filters, the view
// choices kept per folder, the creation buttons, and a list that follows the index document.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createNode, setFolderRole, trashNode } from '../../documents/tree-changes';
import { getNode, listChildren } from '../../documents/tree-queries';
import { reactRootPerTest } from '../../testing/react-root';
import { byRole, byText, press } from '../../ui/testing/queries';
import type { WorkspaceValue } from '../../workspaces/workspace-provider';
import { useSearch } from '@tanstack/react-router';
import { mountWorkspaceScreen, type MountedScreen } from '../testing/mount-workspace-screen';
import { FOLDER_TEXT, FolderView } from './folder-view';

const root = reactRootPerTest();

function Home() {
  const { folder } = useSearch({ strict: false }) as { folder?: string };
  return <FolderView key={folder ?? ''} folderId={folder ?? null} notFound={<p data-screen="not-found" />} />;
}
let mounted: MountedScreen | null = null;
beforeEach(() => localStorage.clear());
afterEach(() => {
  mounted?.close();
  mounted = null;
});

function writeTree(workspace: WorkspaceValue) {
  const add = (id: string, kind: 'page' | 'folder' | 'database', parentId: string | null, title: string, updatedAt: number) =>
    createNode(workspace.indexDoc, { id, kind, parentId, title, updatedAt, createdAt: updatedAt, userId: workspace.userId });
  add('work', 'folder', null, 'Work', 1000);
  add('inner', 'folder', 'work', 'Inner', 1001);
  add('plan', 'page', 'work', 'Plan', 1002);
  add('old', 'page', 'work', 'Old', 1003);
  trashNode(workspace.indexDoc, 'old');
  add('tasks', 'database', null, 'Tasks', 1004);
  add('row', 'page', 'tasks', 'A row', 1005);
  add('deep', 'page', 'inner', 'Deep', 1006);
  add('inbox', 'folder', null, '', 1007);
  setFolderRole(workspace.indexDoc, 'inbox', 'inbox');
}

async function show(start: string, prepare: (workspace: WorkspaceValue) => void = writeTree, access?: Parameters<typeof mountWorkspaceScreen>[4]) {
  mounted = await mountWorkspaceScreen(root, [{ path: '/w/$workspaceId/', component: Home }], start, prepare, access);
  return mounted;
}

const screen = () => root.container;
const heading = () => screen().querySelector('h1')?.textContent;
const titles = () => [...screen().querySelectorAll('[data-rows] a')].map((link) => link.querySelector('span.block, span.line-clamp-2')?.textContent).filter(Boolean);
const button = (label: string) => [...document.querySelectorAll<HTMLButtonElement>('button')].find((element) => element.getAttribute('aria-label') === label || element.textContent?.trim() === label)!;
const click = (element: Element) => act(() => (element as HTMLElement).click());

async function typeFilter(text: string) {
  const field = screen().querySelector<HTMLInputElement>('input[aria-label="Filter by title"]')!;
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  await act(async () => {
    setter.call(field, text);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

describe('All pages', () => {
  it('lists every page and database with its path, never folders, rows or trashed pages', async () => {
    await show('/');
    expect(heading()).toBe(FOLDER_TEXT.all);
    expect(screen().textContent).toContain(FOLDER_TEXT.allDescription);
    expect(titles()).toEqual(['Deep', 'Tasks', 'Plan']);
    const deep = [...screen().querySelectorAll('[data-rows] a')].find((link) => link.textContent?.includes('Deep'))!;
    expect(deep.textContent).toContain('Work / Inner');
    expect(deep.getAttribute('href')).toBe('/w/' + mounted!.workspace.workspaceId + '/p/deep');
  });

  it('says how to start in an empty workspace', async () => {
    await show('/', () => {});
    expect(screen().textContent).toContain(FOLDER_TEXT.emptyAll);
  });

  it('follows the index document live', async () => {
    await show('/');
    act(() => {
      createNode(mounted!.workspace.indexDoc, { id: 'fresh', kind: 'page', parentId: null, title: 'Fresh', updatedAt: 9999, userId: 'u' });
    });
    expect(titles()[0]).toBe('Fresh');
  });
});

describe('a folder', () => {
  it('lists its direct contents, folders first, with item counts that leave out the trash', async () => {
    await show('/?folder=work');
    expect(heading()).toBe('Work');
    expect(screen().textContent).toContain(FOLDER_TEXT.folderDescription);
    expect(titles()).toEqual(['Inner', 'Plan']);
    expect(screen().querySelector('[data-rows]')!.textContent).toContain('1 item');
  });

  it('names the inbox folder "Inbox"', async () => {
    await show('/?folder=inbox');
    expect(heading()).toBe(FOLDER_TEXT.inbox);
    expect(screen().textContent).toContain(FOLDER_TEXT.inboxDescription);
    expect(screen().textContent).toContain(FOLDER_TEXT.emptyFolder);
  });

  it('creates folders and pages inside it', async () => {
    await show('/?folder=work');
    click(button('New folder'));
    await act(async () => {
      button('New page').click();
    });
    const kinds = listChildren(mounted!.workspace.indexDoc, 'work').map((node) => node.kind);
    expect(kinds.filter((kind) => kind === 'folder')).toHaveLength(2);
    expect(kinds.filter((kind) => kind === 'page')).toHaveLength(2);
  });

  it('disables creation in a read-only workspace and says why', async () => {
    await show('/?folder=work', writeTree, { readOnly: true, reason: 'viewer', syncEnabled: false, canManage: false });
    for (const label of ['New folder', 'New page']) {
      expect(button(label).disabled).toBe(true);
      expect(button(label).title).not.toBe('');
    }
  });

  it('shows the not-found screen for an id that is no folder', async () => {
    await show('/?folder=plan');
    expect(screen().querySelector('[data-screen="not-found"]')).not.toBeNull();
  });
});

describe('filters', () => {
  it('filter by title a moment after typing, and clear back to the whole list', async () => {
    await show('/');
    await typeFilter('pla');
    await vi.waitFor(() => expect(titles()).toEqual(['Plan']));
    await typeFilter('nothing like it');
    await vi.waitFor(() => expect(screen().textContent).toContain(FOLDER_TEXT.noMatch));
    click(button(FOLDER_TEXT.clearFilters));
    expect(titles()).toEqual(['Deep', 'Tasks', 'Plan']);
  });
});

describe('the creator’s avatar on cards', () => {
  afterEach(() => vi.unstubAllGlobals());

  /** The folder as cards, the server's members list naming the workspace's own user as `creator`. */
  async function withMembers(others: { userId: string; name: string; email: string }[], syncEnabled: boolean) {
    let self = '';
    vi.stubGlobal('fetch', async () => {
      const members = [{ userId: self, name: 'Ada', email: 'ada@example.test', role: 'owner' }, ...others.map((member) => ({ ...member, role: 'member' }))];
      return new Response(JSON.stringify(members), { headers: { 'content-type': 'application/json' } });
    });
    await show('/?folder=work', (workspace) => {
      self = workspace.userId;
      writeTree(workspace);
    }, { readOnly: false, reason: null, syncEnabled, canManage: false });
    click(button('Cards view'));
  }
  const avatars = () => [...screen().querySelectorAll<HTMLElement>('[data-creator]')];

  it('shows in a synced workspace with two members, with the creator’s initial', async () => {
    await withMembers([{ userId: 'bo', name: '', email: 'bo@example.test' }], true);
    await vi.waitFor(() => expect(avatars()).toHaveLength(2));
    expect(avatars()[0].textContent).toBe('A');
  });

  it.each([
    ['with a single member', [], true],
    ['without sync', [{ userId: 'bo', name: '', email: 'bo@example.test' }], false],
  ])('stays away %s', async (_name, others, syncEnabled) => {
    await withMembers(others, syncEnabled);
    await act(async () => {});
    expect(avatars()).toHaveLength(0);
  });
});

describe('view choices', () => {
  it('are remembered per folder on this device', async () => {
    const first = await show('/?folder=work');
    click(button('Cards view'));
    expect(screen().querySelectorAll('[data-card]').length).toBe(2);
    const key = 'norvane:folder-view:' + first.workspace.workspaceId + ':work';
    expect(JSON.parse(localStorage.getItem(key)!)).toEqual({ v: 1, layout: 'cards', group: 'none', sort: 'updated' });
    await act(() => first.router.navigate({ to: '/w/' + first.workspace.workspaceId + '/', search: {} } as never));
    expect(screen().querySelectorAll('[data-card]').length).toBe(0);
    await act(() => first.router.navigate({ to: '/w/' + first.workspace.workspaceId + '/', search: { folder: 'work' } } as never));
    expect(screen().querySelectorAll('[data-card]').length).toBe(2);
  });

  it('show cards with their type badge and, for a database, its rows', async () => {
    await show('/');
    click(button('Cards view'));
    const cards = [...screen().querySelectorAll<HTMLElement>('[data-card="item"]')];
    const tasks = cards.find((card) => card.textContent?.includes('Tasks'))!;
    expect(tasks.textContent).toContain('Database');
    expect(tasks.textContent).toContain(' · 1 row');
    expect(cards.find((card) => card.textContent?.includes('Plan'))!.textContent).toContain('Page');
  });

  it('rename a card in place from its node menu: Enter commits, Escape keeps the title', async () => {
    const screenValue = await show('/?folder=work');
    click(button('Cards view'));
    const rename = async (keys: string, key: 'Enter' | 'Escape') => {
      const trigger = button('More actions for ' + getNode(screenValue.workspace.indexDoc, 'plan')!.title);
      act(() => trigger.focus());
      press(trigger, 'Enter');
      act(() => byText('menuitem', 'Rename')!.click());
      const field = await vi.waitFor(() => screen().querySelector<HTMLInputElement>('input[aria-label="Rename"]')!);
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      await act(async () => {
        setter.call(field, keys);
        field.dispatchEvent(new Event('input', { bubbles: true }));
      });
      press(field, key);
    };
    await rename('Not this', 'Escape');
    expect(getNode(screenValue.workspace.indexDoc, 'plan')?.title).toBe('Plan');
    await rename('Plan B', 'Enter');
    expect(getNode(screenValue.workspace.indexDoc, 'plan')?.title).toBe('Plan B');
    expect(screen().querySelector('input[aria-label="Rename"]')).toBeNull();
  });

  it('fall back to the defaults for a stored record of another version', async () => {
    await show('/?folder=work', (workspace) => {
      writeTree(workspace);
      localStorage.setItem('norvane:folder-view:' + workspace.workspaceId + ':work', JSON.stringify({ v: 2, layout: 'cards', group: 'type', sort: 'title' }));
    });
    expect(screen().querySelectorAll('[data-card]').length).toBe(0);
    expect(byRole('heading').some((element) => element.tagName === 'H2')).toBe(false);
    expect(button('Sort pages').textContent).toBe('Last updated');
  });
});
