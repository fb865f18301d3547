// @vitest-environment happy-dom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reactRootPerTest } from '../../testing/react-root';
import { press } from '../../ui/testing/queries';
import type { WorkspaceRegistry } from '../../documents/workspace-registry';
import type { LocalStoreHandle } from '../../store/client/local-store';
import { StoreProvider } from '../../workspaces/store-context';
import { confirmStoreMarker, setStoreMarker } from '../../store/client/store-marker';
import { storageBanners } from './storage-banners';
import { lossNeedsRestart, loadLossRows, StorageLossDialog, type LossDownloadOutcome, type LossRow } from './storage-loss-dialog';
import { storeDialogOpen } from './store-dialog-open';
import { LostNotesNotice } from './notes-gone-notice';

const session = vi.hoisted(() => ({ info: null as { hasUsers: boolean } | null, signedIn: false, push: vi.fn() }));
vi.mock('../../session/use-session', () => ({
  useServerInfo: () => ({ data: session.info }),
  useSession: () => ({ data: session.signedIn ? { user: { id: 'u1' } } : null }),
}));
vi.mock('@tanstack/react-router', () => ({ useRouter: () => ({ history: { push: session.push } }) }));

const mount = reactRootPerTest();
const text = () => document.body.textContent ?? '';
const button = (label: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('button')].filter((b) => b.textContent?.trim() === label);
const click = (element: HTMLElement) => act(() => element.click());

const MEMORY = "This browser window can't save notes. They'll be lost when you close it.";
const PAUSED = 'Saving is paused while another tab is busy. Your changes are kept for now.';

describe('the storage strips', () => {
  it.each([
    ['a persistent store saving', 'persistent', false, 'ok', []],
    ['an in-memory store', 'memory', false, 'ok', [MEMORY]],
    ['saving paused by a busy tab', 'persistent', true, 'ok', [PAUSED]],
    ['paused, then the store deleted', 'persistent', true, 'evicted', []],
    ['paused, then the owner gone', 'persistent', true, 'owner-gone', []],
  ] as const)('%s', (_case, mode, paused, eviction, shown) => {
    expect(storageBanners({ mode, paused, eviction })).toEqual(shown);
  });
});

describe('what a store deleted under the tab leads to', () => {
  const two: LossRow[] = [
    { id: 'w1', name: 'Home' },
    { id: 'w2', name: 'Work', server: true },
  ];
  it.each([
    ['owner gone, nothing held', 'owner-gone', 0, null, true],
    ['owner gone, a workspace held', 'owner-gone', 1, null, false],
    ['evicted, nothing held, still listing', 'evicted', 0, null, false],
    ['evicted, nothing held, the store empty', 'evicted', 0, [], true],
    ['evicted, nothing held, the store lists two', 'evicted', 0, two, false],
    ['evicted, held but listed nothing', 'evicted', 2, [], false],
  ] as const)('%s', (_case, eviction, held, rows, restart) => {
    expect(lossNeedsRestart(eviction, held, rows === null ? null : [...rows])).toBe(restart);
  });

  it('lists the store, and the workspaces in memory when the store no longer answers', async () => {
    const live = () => [{ id: 'w9', name: 'Held' }];
    const listed = [{ id: 'w1', name: 'Home', createdAt: 1, server: true as const, accountId: 'a', role: 'owner' }];
    expect(await loadLossRows(async () => listed, live)).toEqual([{ id: 'w1', name: 'Home', server: true }]);
    expect(await loadLossRows(() => Promise.reject(new Error('gone')), live)).toEqual([{ id: 'w9', name: 'Held' }]);
  });
});

/** A download per call that the test settles. */
function downloads() {
  const pending: { row: LossRow; settle(outcome: LossDownloadOutcome): Promise<void> }[] = [];
  const download = vi.fn(
    (row: LossRow) =>
      new Promise<LossDownloadOutcome>((resolve) => {
        pending.push({ row, settle: (outcome) => act(async () => resolve(outcome)) });
      }),
  );
  return { download, pending };
}

const ROWS: LossRow[] = [
  { id: 'w1', name: 'Home' },
  { id: 'w2', name: 'Work', server: true },
];
const rowText = (id: string) => document.querySelector(`[data-loss-row="${id}"]`)?.textContent ?? '';

function unloadAsked(): boolean {
  const event = new Event('beforeunload', { cancelable: true });
  window.dispatchEvent(event);
  return event.defaultPrevented;
}

describe('the storage-loss dialog', () => {
  it.each([
    ['evicted', 'Your notes are still open in this tab. Download a backup before you close it.'],
    [
      'owner-gone',
      "The tab that held all your notes was closed. Only what's loaded in this tab is left, without images. Download it before you close this tab.",
    ],
  ] as const)('says what is left when %s, and stays on Escape', (eviction, body) => {
    mount.render(<StorageLossDialog eviction={eviction} rows={ROWS} download={downloads().download} />);
    expect(text()).toContain("Your browser deleted this site's storage");
    expect(text()).toContain(body);
    expect(text()).toContain("If a download doesn't arrive, free some space or save to another drive, then download again.");
    expect(text()).toContain(
      "When every backup is saved, quit the browser completely, open it again and restore them. Don't restore or write notes here before that: they would be deleted again.",
    );
    expect(document.querySelector('[aria-label="Close"]')).toBeNull();
    press(document.querySelector('[role="dialog"]')!, 'Escape');
    expect(document.querySelector('[role="dialog"]')).not.toBeNull();
  });

  it.each([
    [null, 'Looking for your workspaces...', true],
    [[], 'This tab holds no notes to save.', false],
  ] as const)('with rows %j says "%s" (asks before leaving: %s)', (rows, said, asks) => {
    mount.render(<StorageLossDialog eviction="evicted" rows={rows === null ? null : []} download={downloads().download} />);
    expect(text()).toContain(said);
    expect(unloadAsked()).toBe(asks);
  });

  it('builds one backup at a time and asks before leaving until every workspace is downloaded', async () => {
    const { download, pending } = downloads();
    mount.render(<StorageLossDialog eviction="evicted" rows={ROWS} download={download} />);
    expect(storeDialogOpen.get()).toBe(true);
    expect(unloadAsked()).toBe(true);

    click(button('Download backup')[0]);
    expect(button('Download backup').every((b) => b.disabled)).toBe(true);
    expect(document.querySelector(`[data-loss-row="w1"] svg.animate-spin`)).not.toBeNull();
    click(button('Download backup')[1]);
    expect(download).toHaveBeenCalledTimes(1);

    await pending[0].settle({ ok: true, notice: 'Download started', omitted: null });
    expect(rowText('w1')).toContain('Download again');
    expect(rowText('w1')).toContain('Download started');
    expect(unloadAsked()).toBe(true);

    click(button('Download backup')[0]);
    expect(pending[1].row.id).toBe('w2');
    await pending[1].settle({
      ok: true,
      notice: 'Download started',
      omitted: '3 files were left out because they are too large to save here. They are on the server.',
    });
    expect(rowText('w2')).toContain('3 files were left out because they are too large to save here. They are on the server.');
    expect(unloadAsked()).toBe(false);
  });

  it('shows a failed build under its row, and a second try can succeed', async () => {
    const { download, pending } = downloads();
    mount.render(<StorageLossDialog eviction="owner-gone" rows={ROWS} download={download} />);
    click(button('Download backup')[1]);
    await pending[0].settle({ ok: false, error: 'Could not build the backup: The disk is full. Try again.' });
    expect(rowText('w2')).toContain('Could not build the backup: The disk is full. Try again.');
    expect(rowText('w1')).not.toContain('Could not build');
    expect(button('Download backup').every((b) => !b.disabled)).toBe(true);

    click(button('Download backup')[1]);
    expect(rowText('w2')).not.toContain('Could not build');
    await pending[1].settle({ ok: true, notice: 'Download started', omitted: null });
    expect(rowText('w2')).toContain('Download again');
  });

  it('lets the shortcuts speak again once it is gone', () => {
    mount.render(<StorageLossDialog eviction="evicted" rows={ROWS} download={downloads().download} />);
    expect(storeDialogOpen.get()).toBe(true);
    mount.render(null);
    expect(storeDialogOpen.get()).toBe(false);
    expect(unloadAsked()).toBe(false);
  });
});

const NOTES_GONE = 'The notes saved in this browser are gone. Restore them from a backup. Synced workspaces come back when you sign in.';

describe('the notes-gone notice', () => {
  const store = { ctx: {} as LocalStoreHandle, workspaces: {} as WorkspaceRegistry };
  const notice = () =>
    mount.render(
      <StoreProvider value={store}>
        <LostNotesNotice />
      </StoreProvider>,
    );

  beforeEach(() => {
    localStorage.clear();
    session.info = null;
    session.signedIn = false;
  });
  afterEach(() => act(() => confirmStoreMarker()));

  it('shows after a start that found the notes gone, and Dismiss confirms the new store', () => {
    act(() => setStoreMarker('store-new', true));
    notice();
    expect(text()).toContain(NOTES_GONE);
    expect(button('Restore from a backup')).toHaveLength(1);
    click(button('Dismiss')[0]);
    expect(text()).not.toContain(NOTES_GONE);
    expect(localStorage.getItem('qb:store')).toBe('store-new');
  });

  it('hides when another tab confirms this store', () => {
    act(() => setStoreMarker('store-new', true));
    notice();
    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: 'qb:store', newValue: 'store-new' }));
    });
    expect(text()).not.toContain(NOTES_GONE);
  });

  it.each([
    ['no server', null, false, false],
    ['a server without accounts', { hasUsers: false }, false, false],
    ['a server with accounts, signed out', { hasUsers: true }, false, true],
    ['a server with accounts, signed in', { hasUsers: true }, true, false],
  ])('offers "Sign in" with %s: %s', (_case, info, signedIn, offered) => {
    session.info = info;
    session.signedIn = signedIn;
    act(() => setStoreMarker('store-new', true));
    notice();
    expect(button('Sign in')).toHaveLength(offered ? 1 : 0);
    if (offered) {
      click(button('Sign in')[0]);
      expect(session.push).toHaveBeenCalledWith('/sign-in');
    }
  });

  it('is not shown after an ordinary start', () => {
    act(() => setStoreMarker('store-new', false));
    notice();
    expect(text()).not.toContain(NOTES_GONE);
  });
});
