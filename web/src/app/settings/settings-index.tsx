// "/w/$workspaceId/settings": carries old section addresses over, opens the default page on wide screens, and on
// the narrow layout lists the pages.
import { useEffect, useRef } from 'react';
import { Link, useRouter, useRouterState } from '@tanstack/react-router';
import { ArrowLeftRight, ChevronRight, HardDrive, History, Info, KeyRound, Keyboard, Lock, Palette, RefreshCw, Settings, Sparkles, User, Users, type LucideIcon } from 'lucide-react';
import { useShell } from '../../navigation/shell-state/use-shell';
import { useWorkspace } from '../../workspaces/workspace-provider';
import { defaultPage, oldAddressTarget, visibleGroups, type SettingsPageId } from './settings-pages';
import { settingsPath } from './settings-frame';
import { useSettingsVisibility } from './use-settings-visibility';

const PAGE_ICONS: Record<SettingsPageId, LucideIcon> = {
  account: User,
  encryption: Lock,
  general: Settings,
  members: Users,
  sync: RefreshCw,
  data: ArrowLeftRight,
  ai: Sparkles,
  api: KeyRound,
  activity: History,
  appearance: Palette,
  shortcuts: Keyboard,
  storage: HardDrive,
  about: Info,
};

export function SettingsIndex() {
  const { workspaceId } = useWorkspace();
  const { isMobile } = useShell();
  const router = useRouter();
  const location = useRouterState({ select: (state) => state.location });
  const { visibility, loaded } = useSettingsVisibility();
  // Decided once, when the answers are in: a later change of the location or the session does not move on again.
  const decided = useRef(false);

  useEffect(() => {
    if (!loaded || decided.current) return;
    decided.current = true;
    const old = oldAddressTarget(location.hash, visibility);
    if (old) router.history.replace(settingsPath(workspaceId, old.page) + location.searchStr + (old.hash ? '#' + old.hash : ''));
    else if (!isMobile) router.history.replace(settingsPath(workspaceId, defaultPage(visibility)) + location.searchStr);
  }, [loaded, isMobile, location.hash, location.searchStr, visibility, router, workspaceId]);

  if (!isMobile) return null;
  return (
    <div data-settings-list="">
      {visibleGroups(visibility).map((group) => (
        <section key={group.id} aria-label={group.label} className="mb-4">
          <h2 className="pb-1 text-xs font-medium uppercase opacity-60">{group.label}</h2>
          {group.pages.map((page) => {
            const Icon = PAGE_ICONS[page.id];
            return (
            <Link key={page.id} to={settingsPath(workspaceId, page.id)} className="flex items-center gap-3 rounded px-2 py-3 hover:bg-black/5 dark:hover:bg-white/10">
              <Icon aria-hidden="true" className="h-4 w-4 opacity-70" />
              <span className="flex-1 text-sm">{page.label}</span>
              <ChevronRight aria-hidden="true" className="h-4 w-4 opacity-60" />
            </Link>
            );
          })}
        </section>
      ))}
    </div>
  );
}
