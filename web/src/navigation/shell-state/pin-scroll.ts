// Where pinned pages were scrolled to, kept in memory until the app reloads, and the one page opened from the pin bar
// (or its shortcut) whose place is to be given back when it opens.

const offsets = new Map<string, number>();
let pending: string | null = null;

/** Content that grows after the page opens gets this long to settle before the restore gives up. */
export const RESTORE_FOR_MS = 1500;

export const pinScrollKey = (workspaceId: string, pageId: string) => workspaceId + ':' + pageId;

/** The page about to open from the pin bar gets its place back. */
export function askPinRestore(key: string): void {
  pending = key;
}

/** An unpinned page's place is forgotten. */
export function forgetPinScroll(key: string): void {
  offsets.delete(key);
  if (pending === key) pending = null;
}

/**
 * Follows the scrolling of an open page: records its offset while it is pinned (once a frame at most) and, when it
 * was opened from the pin bar without a block anchor, puts it back where it was. The content may still be growing,
 * so the offset is applied again on every resize until it holds, the person scrolls or presses something, or
 * RESTORE_FOR_MS pass; nothing is recorded meanwhile. Returns the function that stops following.
 */
export function followPinScroll(scroller: HTMLElement, content: HTMLElement, key: string, pinned: () => boolean): () => void {
  const target = offsets.get(key);
  let restoring = pending === key && target !== undefined && location.hash.length <= 1;
  pending = null;
  let frame = 0;
  const record = () => {
    if (restoring || frame) return;
    frame = requestAnimationFrame(() => {
      frame = 0;
      if (!restoring && pinned()) offsets.set(key, scroller.scrollTop);
    });
  };
  const INTERRUPTS = ['wheel', 'touchstart', 'keydown', 'mousedown'] as const;
  const resize = new ResizeObserver(() => apply());
  let timer: ReturnType<typeof setTimeout> | null = null;
  const stop = () => {
    if (!restoring) return;
    restoring = false;
    resize.disconnect();
    if (timer) clearTimeout(timer);
    for (const type of INTERRUPTS) window.removeEventListener(type, stop, true);
  };
  const apply = () => {
    if (!restoring || target === undefined) return;
    scroller.scrollTop = target;
    if (Math.abs(scroller.scrollTop - target) <= 1) stop();
  };
  if (restoring) {
    for (const type of INTERRUPTS) window.addEventListener(type, stop, { capture: true, passive: true });
    timer = setTimeout(stop, RESTORE_FOR_MS);
    resize.observe(content);
    apply();
  }
  scroller.addEventListener('scroll', record, { passive: true });
  return () => {
    stop();
    if (frame) cancelAnimationFrame(frame);
    scroller.removeEventListener('scroll', record);
  };
}
