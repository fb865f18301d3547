// The narrow layout's bottom bar and floating new-page button, shown on the four root screens while the
// on-screen keyboard is closed.
import { useEffect, useState } from 'react';
import { useRouter, useRouterState } from '@tanstack/react-router';
import { FileText, Inbox, Plus, Search, Settings } from 'lucide-react';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';
import { useTreeActions } from '../../navigation/tree-actions/use-tree-actions';
import { useInbox } from '../sidebar/use-inbox';

export function isRootPath(path: string, workspaceId: string): boolean {
  const base = '/w/' + encodeURIComponent(workspaceId);
  const rest = path.startsWith(base) ? path.slice(base.length).replace(/\/$/, '') : null;
  return rest === '' || rest === '/pages' || rest === '/search' || rest === '/settings';
}

/** "99+" above 99. */
export function badgeText(count: number): string {
  return count > 99 ? '99+' : String(count);
}

function useKeyboardOpen(): boolean {
  const [open, setOpen] = useState(false);
  useEffect(() => {
    const viewport = window.visualViewport;
    const coarse = matchMedia('(pointer: coarse)').matches;
    const check = () => {
      const shorter = viewport ? window.innerHeight - viewport.height >= 120 : false;
      const active = document.activeElement as HTMLElement | null;
      const editing = coarse && !!active && (active.isContentEditable || active.tagName === 'INPUT' || active.tagName === 'TEXTAREA');
      setOpen(shorter || editing);
    };
    check();
    viewport?.addEventListener('resize', check);
    document.addEventListener('focusin', check);
    document.addEventListener('focusout', check);
    return () => {
      viewport?.removeEventListener('resize', check);
      document.removeEventListener('focusin', check);
      document.removeEventListener('focusout', check);
    };
  }, []);
  return open;
}

export function useMobileBarShown(): boolean {
  const { workspaceId } = useWorkspace();
  const path = useRouterState({ select: (state) => state.location.pathname });
  return isRootPath(path, workspaceId) && !useKeyboardOpen();
}

export function BottomBar() {
  const { workspaceId } = useWorkspace();
  const router = useRouter();
  const location = useRouterState({ select: (state) => state.location });
  const inbox = useInbox();
  const base = '/w/' + encodeURIComponent(workspaceId);
  const folder = (location.search as { folder?: string }).folder;
  const path = location.pathname.replace(/\/$/, '');
  const items = [
    { label: 'Pages', icon: FileText, to: base + '/pages', active: path === base + '/pages' },
    { label: 'Search', icon: Search, to: base + '/search', active: path === base + '/search' },
    {
      label: 'Inbox',
      icon: Inbox,
      to: inbox ? base + '/?folder=' + encodeURIComponent(inbox.id) : base + '/',
      active: path === base && (inbox ? folder === inbox.id : !folder),
      badge: inbox && inbox.count > 0 ? badgeText(inbox.count) : null,
    },
    { label: 'Settings', icon: Settings, to: base + '/settings', active: path.startsWith(base + '/settings') },
  ];
  return (
    <nav aria-label="Primary" className="fixed inset-x-0 bottom-0 z-30 flex border-t border-black/10 bg-white pb-[env(safe-area-inset-bottom)] dark:bg-neutral-900">
      {items.map((item) => (
        <button
          key={item.label}
          type="button"
          aria-current={item.active ? 'page' : undefined}
          onClick={() => !item.active && router.history.push(item.to)}
          className={`relative flex h-14 flex-1 flex-col items-center justify-center gap-0.5 text-[11px] ${item.active ? 'font-semibold' : 'opacity-70'}`}
        >
          <item.icon size={20} />
          {item.label}
          {item.badge && <span className="absolute right-[calc(50%-22px)] top-1 rounded-full bg-red-600 px-1 text-[10px] text-white">{item.badge}</span>}
        </button>
      ))}
    </nav>
  );
}

export function NewPageButton() {
  const actions = useTreeActions();
  const { readOnly } = useWorkspaceAccess();
  const path = useRouterState({ select: (state) => state.location.pathname });
  if (readOnly || /\/settings(\/|$)/.test(path)) return null;
  return (
    <button
      type="button"
      aria-label="New page"
      onClick={() => void actions.newPage()}
      className="fixed bottom-[calc(4.5rem+env(safe-area-inset-bottom))] right-4 z-30 flex h-12 w-12 items-center justify-center rounded-full bg-neutral-900 text-white shadow-lg"
    >
      <Plus size={22} />
    </button>
  );
}
