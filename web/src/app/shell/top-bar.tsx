// The header screens put at their top: leading content, title, presence, the save status and actions.
import type { ReactNode } from 'react';
import { useRouter, useRouterState } from '@tanstack/react-router';
import { ChevronLeft } from 'lucide-react';
import { useHandleState, useStore } from '../../workspaces/store-context';
import { useWorkspace } from '../../workspaces/workspace-provider';
import { backTarget, previousPath } from './back-target';
import { SAVE_ERROR_TEXT, SAVING_TEXT, mirrorNotSaving, useShownSaveStatus } from './save-status';
import { useShell } from '../../navigation/shell-state/use-shell';
import { isRootPath } from './mobile-bar';

export interface TopBarProps {
  title?: ReactNode;
  actions?: ReactNode;
  presence?: ReactNode;
  leading?: ReactNode;
}

function SaveStatusText() {
  const { docs } = useWorkspace();
  const { ctx } = useStore();
  const status = useHandleState(docs.saveStatus.get, docs.saveStatus.subscribe);
  const mirror = useHandleState(ctx.mirror, ctx.onMirrorChange);
  const mirrorFailing = mirrorNotSaving(mirror);
  const shown = useShownSaveStatus(status, mirrorFailing);
  if (shown === 'error') {
    return (
      <span role="alert" title={mirrorFailing ? (mirror?.error ?? undefined) : undefined} className="text-xs text-red-600">
        {SAVE_ERROR_TEXT}
      </span>
    );
  }
  return shown === 'saving' ? <span className="text-xs opacity-60">{SAVING_TEXT}</span> : null;
}

function BackButton() {
  const router = useRouter();
  const { workspaceId } = useWorkspace();
  const path = useRouterState({ select: (state) => state.location.pathname });
  if (isRootPath(path, workspaceId)) return null;
  const base = '/w/' + encodeURIComponent(workspaceId);
  const back = () => {
    const target = backTarget(path, base, previousPath(router.history), router.history.canGoBack());
    if (target.kind === 'back') router.history.back();
    else router.history.replace(target.to);
  };
  return (
    <button type="button" aria-label="Back" onClick={back} className="rounded p-1 hover:bg-black/5">
      <ChevronLeft size={18} />
    </button>
  );
}

export function TopBar({ title, actions, presence, leading }: TopBarProps) {
  const { isMobile } = useShell();
  if (isMobile && !title && !actions && !leading && !presence) return null;
  return (
    <header className="flex h-11 shrink-0 items-center gap-2 border-b border-black/10 px-3 dark:border-white/10">
      {isMobile && <BackButton />}
      {leading}
      <div className="min-w-0 flex-1 truncate text-sm font-medium">{title}</div>
      {presence}
      <SaveStatusText />
      {actions}
    </header>
  );
}
