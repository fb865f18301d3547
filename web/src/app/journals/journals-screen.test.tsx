// @vitest-environment happy-dom
// The journals screen over an opened workspace: the newest entries with previews, the calendar's marks, and
// today's or a chosen day's page opened (and made when missing).
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ensureJournal } from '../../documents/journals';
import { trashNode } from '../../documents/tree-changes';
import { getNode } from '../../documents/tree-queries';
import { replacePageContent } from '../../editor/edits/page-content';
import { doc, h, p } from '../../editor/schema/test-notation';
import { journalId } from '../../model/journal-date';
import { reactRootPerTest } from '../../testing/react-root';
import type { WorkspaceValue } from '../../workspaces/workspace-provider';
import { mountWorkspaceScreen, type MountedScreen } from '../testing/mount-workspace-screen';
import { JOURNALS_TEXT, JournalsScreen } from './journals-screen';

const root = reactRootPerTest();
let mounted: MountedScreen | null = null;
beforeEach(() => {
  // Only the clock's date is fixed: timers stay real for the store and the router.
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(2026, 2, 20, 10));
});
afterEach(() => {
  mounted?.close();
  mounted = null;
  vi.useRealTimers();
});

const day = (n: number) => '2026-03-' + String(n).padStart(2, '0');

async function show(prepare: (workspace: WorkspaceValue) => void | Promise<void> = () => {}, access?: Parameters<typeof mountWorkspaceScreen>[4]) {
  mounted = await mountWorkspaceScreen(root, [{ path: '/w/$workspaceId/journals', component: JournalsScreen }], '/journals', prepare, access);
  return mounted;
}

const entries = () => [...root.container.querySelectorAll<HTMLElement>('[data-entry]')].map((entry) => entry.dataset.entry);
const markedDays = () => [...root.container.querySelectorAll('.journal-day-with-entry')].map((cell) => Number(cell.textContent));
const dayButton = (n: number) => [...root.container.querySelectorAll<HTMLButtonElement>('.rdp-day button, button.rdp-day_button')].find((button) => button.textContent === String(n))!;
const button = (label: string) => [...root.container.querySelectorAll<HTMLButtonElement>('button')].find((element) => element.textContent?.trim() === label)!;

describe('the journals screen', () => {
  it('lists the twelve newest of fourteen entries and marks all fourteen days', async () => {
    await show((workspace) => {
      for (let n = 1; n <= 14; n++) ensureJournal(workspace.indexDoc, day(n), { userId: workspace.userId });
    });
    expect(root.container.querySelector('h1')?.textContent).toBe(JOURNALS_TEXT.title);
    expect(entries()).toEqual([14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3].map(day));
    expect(markedDays().sort((a, b) => a - b)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14]);
  });

  it('neither lists nor marks a journal page in the trash', async () => {
    await show((workspace) => {
      ensureJournal(workspace.indexDoc, day(3), { userId: workspace.userId });
      ensureJournal(workspace.indexDoc, day(4), { userId: workspace.userId });
      trashNode(workspace.indexDoc, journalId(day(4)));
    });
    expect(entries()).toEqual([day(3)]);
    expect(markedDays()).toEqual([3]);
  });

  it('previews each entry with its first block’s text', async () => {
    await show(async (workspace) => {
      ensureJournal(workspace.indexDoc, day(5), { userId: workspace.userId });
      const handle = await workspace.docs.openPage(journalId(day(5)));
      replacePageContent(handle.doc, doc(h(1, 'Morning'), p('coffee first')));
      handle.release();
    });
    await vi.waitFor(() => expect(root.container.querySelector('[data-preview]')?.textContent).toBe('Morning'));
  });

  it('says how to start without entries, and Today makes and opens today’s page', async () => {
    const screen = await show();
    expect(root.container.textContent).toContain(JOURNALS_TEXT.empty);
    await act(async () => button(JOURNALS_TEXT.today).click());
    await vi.waitFor(() => expect(screen.at()).toBe('/w/' + screen.workspace.workspaceId + '/p/' + journalId(day(20))));
    expect(getNode(screen.workspace.indexDoc, journalId(day(20)))?.journalDate).toBe(day(20));
  });

  it('disables Today in a read-only workspace and says why', async () => {
    await show(() => {}, { readOnly: true, reason: 'viewer', syncEnabled: false, canManage: false });
    expect(button(JOURNALS_TEXT.today).disabled).toBe(true);
    expect(button(JOURNALS_TEXT.today).title).not.toBe('');
  });

  it('opens a chosen day, making its page when there is none', async () => {
    const screen = await show();
    await act(async () => dayButton(18).click());
    await vi.waitFor(() => expect(screen.at()).toBe('/w/' + screen.workspace.workspaceId + '/p/' + journalId(day(18))));
    expect(getNode(screen.workspace.indexDoc, journalId(day(18)))).toBeDefined();
  });
});
