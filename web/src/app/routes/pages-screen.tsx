// "/w/$workspaceId/pages": the sidebar as a screen, the entry point on narrow windows. Its scroll offset is kept
// per workspace for the life of the page.
import { useLayoutEffect, useRef } from 'react';
import { TopBar } from '../shell/top-bar';
import { useWorkspace } from '../../workspaces/workspace-provider';
import { Sidebar } from '../sidebar/sidebar';

const offsets = new Map<string, number>();

export function PagesScreen() {
  const { workspaceId } = useWorkspace();
  const frame = useRef<HTMLDivElement | null>(null);
  useLayoutEffect(() => {
    const scroller = frame.current?.querySelector<HTMLElement>('[data-sidebar-scroll]');
    if (!scroller) return;
    scroller.scrollTop = offsets.get(workspaceId) ?? 0;
    const keep = () => offsets.set(workspaceId, scroller.scrollTop);
    scroller.addEventListener('scroll', keep, { passive: true });
    return () => scroller.removeEventListener('scroll', keep);
  }, [workspaceId]);
  return (
    <div data-screen="pages" className="flex h-full flex-col">
      <TopBar title="Pages" />
      <div ref={frame} className="min-h-0 flex-1 pb-24">
        <Sidebar variant="page" />
      </div>
    </div>
  );
}
