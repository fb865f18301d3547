// The frame around every settings page: the side navigation of the groups and their visible pages, the page's
// title and description, and the guard that sends a page that does not apply back to the index.
import { useEffect, useRef } from 'react';
import { Link, Outlet, useRouter, useRouterState } from '@tanstack/react-router';
import { toast } from 'sonner';
import { useShell } from '../../navigation/shell-state/use-shell';
import { RESTORED_SESSION_KEY } from '../../workspaces/restore/restore-flow';
import { useWorkspace } from '../../workspaces/workspace-provider';
import { isPageVisible, settingsPage, SETTINGS_DESCRIPTION, SETTINGS_TITLE, visibleGroups } from './settings-pages';
import { useSettingsVisibility } from './use-settings-visibility';

/** The page id of an address under a workspace's settings, or null on the index. */
export function pageOfPath(pathname: string, workspaceId: string): string | null {
  const rest = pathname.slice(settingsPath(workspaceId).length).replace(/\/+$/, '');
  return rest.startsWith('/') ? decodeURIComponent(rest.slice(1)) : null;
}

function takeRestoredMark(): boolean {
  try {
    if (sessionStorage.getItem(RESTORED_SESSION_KEY) === null) return false;
    sessionStorage.removeItem(RESTORED_SESSION_KEY);
    return true;
  } catch {
    return false;
  }
}

export function settingsPath(workspaceId: string, page?: string): string {
  return '/w/' + encodeURIComponent(workspaceId) + '/settings' + (page ? '/' + page : '');
}

export function SettingsFrame() {
  const { workspaceId } = useWorkspace();
  const { isMobile } = useShell();
  const router = useRouter();
  const location = useRouterState({ select: (state) => state.location });
  const { visibility, loaded } = useSettingsVisibility();
  const current = pageOfPath(location.pathname, workspaceId);
  const page = current ? settingsPage(current) : undefined;
  const applies = page !== undefined && isPageVisible(page.id, visibility);
  // A page renders only once the answers say it applies; an unknown id leaves at once, a known one once they are in.
  const shown = current === null || (loaded && applies);
  const leaves = current !== null && (page === undefined || (loaded && !applies));

  const toasted = useRef(false);
  useEffect(() => {
    if (toasted.current) return;
    toasted.current = true;
    if (takeRestoredMark()) toast.success('Restored');
  }, []);

  useEffect(() => {
    if (leaves) router.history.replace(settingsPath(workspaceId) + location.searchStr);
  }, [leaves, router, workspaceId, location.searchStr]);

  // A page opened with a section's anchor scrolls to it once the section is drawn.
  const hash = location.hash;
  useEffect(() => {
    if (!hash || !shown) return;
    const frame = requestAnimationFrame(() => document.getElementById(hash)?.scrollIntoView({ block: 'start' }));
    return () => cancelAnimationFrame(frame);
  }, [hash, shown, current]);

  const groups = visibleGroups(visibility);
  return (
    <div data-screen="settings" className="flex h-full">
      {!isMobile && (
        <nav aria-label={SETTINGS_TITLE} className="w-56 shrink-0 overflow-y-auto border-r border-black/10 p-3 dark:border-white/10">
          <p className="px-2 pb-2 text-sm font-semibold">{SETTINGS_TITLE}</p>
          {groups.map((group) => (
            <div key={group.id} data-group={group.id} className="mb-3">
              <p className="px-2 pb-1 text-xs font-medium uppercase opacity-60">{group.label}</p>
              {group.pages.map((entry) => (
                <Link
                  key={entry.id}
                  to={settingsPath(workspaceId, entry.id)}
                  aria-current={entry.id === current ? 'page' : undefined}
                  className={`block rounded px-2 py-1 text-sm hover:bg-black/5 dark:hover:bg-white/10 ${entry.id === current ? 'bg-black/5 font-medium dark:bg-white/10' : ''}`}
                >
                  {entry.label}
                </Link>
              ))}
            </div>
          ))}
        </nav>
      )}
      <div className="h-full min-w-0 flex-1 overflow-y-auto">
        <div className={`mx-auto w-full max-w-3xl px-4 sm:px-6 ${isMobile ? 'pb-28' : 'pb-16'}`}>
          <header className="pb-6 pt-8">
            <h1 className="text-[28px] font-semibold leading-tight">{page?.label ?? SETTINGS_TITLE}</h1>
            <p className="mt-1 text-sm opacity-70">{page?.description ?? SETTINGS_DESCRIPTION}</p>
          </header>
          {shown && <Outlet />}
        </div>
      </div>
    </div>
  );
}
