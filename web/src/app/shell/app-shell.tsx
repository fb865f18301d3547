// The frame of every workspace screen: the sidebar slot, the content column with the shell's banners above the
// screen, and the assistant pane; on narrow windows the bottom bar and the new-page button instead of the sidebar.
import { lazy, Suspense, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useRouter, useRouterState } from '@tanstack/react-router';
import { createSidebarController } from '../../navigation/shell-state/sidebar-controller';
import { LABEL_OPACITY_VAR, labelOpacity } from '../sidebar/label-fade';
import { Sidebar } from '../sidebar/sidebar';
import { ACCESS_LOST_REOPEN_EVENT } from '../../model/names/event-names';
import { Dialog, DialogContent } from '../../ui/dialog';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';
import { createAiPane } from '../../navigation/shell-state/ai-pane';
import { followHistory } from './back-target';
import { BottomBar, NewPageButton, useMobileBarShown } from './mobile-bar';
import { PinBar } from './pin-bar';
import { VerificationBanner } from '../../session/screens/verification-banner';
import { MoveDialog } from './move-dialog';
import { EncryptRequest } from './encrypt-request';
import { ResizeHandle } from './resize-handle';
import { ChatPaneButton } from '../chat/chat-pane-button';
import { ShellContext, useShell, type ShellValue } from '../../navigation/shell-state/use-shell';
import { createValueStore, useValue } from '../../navigation/shell-state/value-store';
import { AI_PANE_WIDTH, RAIL_WIDTH, readDocked, readWidth, SIDEBAR_WIDTH, writeDocked, writeWidth } from '../../navigation/shell-state/widths';

const NARROW = '(max-width: 767px)';
// The chat's code loads with the first open pane, not with every workspace screen.
const ChatPane = lazy(() => import('../chat/chat-pane').then((module) => ({ default: module.ChatPane })));

function useIsMobile(): boolean {
  const [mobile, setMobile] = useState(() => matchMedia(NARROW).matches);
  useEffect(() => {
    const query = matchMedia(NARROW);
    const follow = () => setMobile(query.matches);
    query.addEventListener('change', follow);
    return () => query.removeEventListener('change', follow);
  }, []);
  return mobile;
}

function SidebarSlot() {
  const { sidebar } = useShell();
  const mode = useValue(sidebar.mode);
  const [width, setWidth] = useState(() => readWidth(SIDEBAR_WIDTH));
  const [resizing, setResizing] = useState(false);
  const docked = mode === 'docked';
  const shown = mode === 'collapsed' ? RAIL_WIDTH : width;
  const frame = useRef<HTMLElement | null>(null);
  useLabelFade(frame, width);
  const resize = (next: number) => {
    setWidth(next);
    writeWidth(SIDEBAR_WIDTH, next);
  };
  return (
    <div className={`relative shrink-0 ${resizing ? '' : 'transition-[width] duration-200 motion-reduce:transition-none'}`} style={{ width: docked ? width : RAIL_WIDTH }}>
      <aside
        ref={frame}
        data-sidebar-mode={mode}
        onPointerEnter={(event) => event.pointerType !== 'touch' && sidebar.pointerEnter()}
        onPointerLeave={(event) => event.pointerType !== 'touch' && sidebar.pointerLeave()}
        onFocus={(event) => event.target.matches(':focus-visible') && sidebar.focusIn()}
        onBlur={(event) => !event.currentTarget.contains(event.relatedTarget as Node | null) && sidebar.focusOut()}
        className={`absolute inset-y-0 left-0 z-20 overflow-hidden border-r border-black/10 bg-neutral-50 dark:border-white/10 dark:bg-neutral-900 ${
          resizing ? '' : 'transition-[width] duration-200 motion-reduce:transition-none'
        } ${mode === 'hover-expanded' ? 'shadow-xl' : ''}`}
        style={{ width: shown }}
      >
        <Sidebar variant="desktop" mode={mode} />
      </aside>
      {docked && <ResizeHandle label="Resize sidebar" range={SIDEBAR_WIDTH} width={width} grow={1} onResize={resize} onResizing={setResizing} className="-right-0.5" />}
    </div>
  );
}

/**
 * Sets the labels' opacity from the frame's width as it is drawn, frame by frame while its width transition runs:
 * a resize observer sees every intermediate width. Written to the element, not through React state, so the
 * animation redraws nothing.
 */
function useLabelFade(frame: { current: HTMLElement | null }, full: number) {
  // The full width changes on every step of a resize drag; the one observer reads it from here.
  const fullWidth = useRef(full);
  fullWidth.current = full;
  useLayoutEffect(() => {
    const element = frame.current;
    if (!element) return;
    const follow = () => element.style.setProperty(LABEL_OPACITY_VAR, String(labelOpacity(element.getBoundingClientRect().width, fullWidth.current)));
    follow();
    const observer = new ResizeObserver(follow);
    observer.observe(element);
    return () => observer.disconnect();
  }, [frame]);
}

function AiPaneAside() {
  const [width, setWidth] = useState(() => readWidth(AI_PANE_WIDTH));
  const resize = (next: number) => {
    setWidth(next);
    writeWidth(AI_PANE_WIDTH, next);
  };
  return (
    <aside aria-label="Ask AI pane" className="relative flex shrink-0 flex-col border-l border-black/10 dark:border-white/10" style={{ width }}>
      <ResizeHandle label="Resize AI pane" range={AI_PANE_WIDTH} width={width} grow={-1} onResize={resize} className="-left-0.5" />
      <Suspense fallback={null}>
        <ChatPane />
      </Suspense>
    </aside>
  );
}

/** The assistant pane on narrow windows: a sheet from the right, named for assistive technology only; the panel's own
 * header closes it. */
function AiPaneSheet() {
  const { aiPane } = useShell();
  const open = useValue(aiPane.open);
  return (
    <Dialog open={open} onOpenChange={(next) => !next && aiPane.close()}>
      <DialogContent
        placement="right"
        title="Ask AI"
        titleHidden
        description="Chat with AI about your selected blocks and notes."
        descriptionHidden
      >
        <Suspense fallback={null}>
          <ChatPane />
        </Suspense>
      </DialogContent>
    </Dialog>
  );
}

function AccessBanner() {
  const { info } = useWorkspace();
  const { reason } = useWorkspaceAccess();
  if (reason !== 'removed') return null;
  return (
    <div role="status" className="flex items-center gap-3 bg-amber-100 px-4 py-2 text-sm text-amber-950">
      <span className="flex-1">You no longer have access to {info.name}. This copy is read-only.</span>
      <button type="button" className="rounded border border-amber-900/30 px-2 py-0.5" onClick={() => window.dispatchEvent(new Event(ACCESS_LOST_REOPEN_EVENT))}>
        Review
      </button>
    </div>
  );
}

/** `protectBanner`: the browser's protect-notes banner, handed in with the backup it offers. */
export function AppShell({ children, protectBanner }: { children: ReactNode; protectBanner?: ReactNode }) {
  const isMobile = useIsMobile();
  const router = useRouter();
  const { workspaceId } = useWorkspace();
  const path = useRouterState({ select: (state) => state.location.pathname });
  const parts = useMemo(
    () => ({
      sidebar: createSidebarController({ docked: readDocked(), onDockedChange: writeDocked }),
      renaming: createValueStore<string | null>(null),
      moving: createValueStore<string | null>(null),
      encrypting: createValueStore<string | null>(null),
      aiPane: createAiPane(),
    }),
    [],
  );
  useEffect(() => () => parts.sidebar.dispose(), [parts]);
  useEffect(() => followHistory(router.history), [router]);
  const value = useMemo<ShellValue>(
    () => ({
      ...parts,
      isMobile,
      toggleSidebar: () => (isMobile ? router.history.push('/w/' + encodeURIComponent(workspaceId) + '/pages') : parts.sidebar.toggle()),
    }),
    [parts, isMobile, router, workspaceId],
  );
  const aiOpen = useValue(parts.aiPane.open);
  const onChat = /\/chat\/?$/.test(path);
  const barShown = useMobileBarShown() && isMobile;
  return (
    <ShellContext.Provider value={value}>
      <div className="flex h-full min-h-0">
        {!isMobile && <SidebarSlot />}
        <div className="flex min-w-0 flex-1 flex-col">
          <VerificationBanner />
          <AccessBanner />
          {protectBanner}
          <div id="main" className="min-h-0 flex-1 overflow-hidden" style={barShown ? { paddingBottom: 'calc(3.5rem + env(safe-area-inset-bottom))' } : undefined}>
            {children}
          </div>
          {!isMobile && <PinBar />}
        </div>
        {!isMobile && aiOpen && !onChat && <AiPaneAside />}
        {isMobile && !onChat && <AiPaneSheet />}
      </div>
      {!aiOpen && !onChat && <ChatPaneButton />}
      {barShown && (
        <>
          <BottomBar />
          <NewPageButton />
        </>
      )}
      <MoveDialog />
      <EncryptRequest encrypting={parts.encrypting} />
    </ShellContext.Provider>
  );
}
