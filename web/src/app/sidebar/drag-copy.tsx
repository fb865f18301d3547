// The floating copy of a dragged tree row: it follows the pointer during the drag, and once the drag ends it glides
// for 240 ms onto the row's place (where it was dropped, or back home when nothing moved) before it goes away.
import { useLayoutEffect, useRef } from 'react';

export const SETTLE_MS = 240;

const COPY_CLASS = 'pointer-events-none fixed left-0 top-0 z-50 rounded bg-white/90 px-2 py-1 text-sm shadow-md dark:bg-neutral-800/90';

/** The copy sits just right of and above the pointer, so the row under the pointer stays visible. */
export function copyPosition(pointer: { x: number; y: number }): { x: number; y: number } {
  return { x: pointer.x + 8, y: pointer.y - 12 };
}

export function DragCopy({ title, pointer }: { title: string; pointer: { x: number; y: number } }) {
  const at = copyPosition(pointer);
  return (
    <div data-drag-copy="" className={COPY_CLASS} style={{ transform: `translate(${at.x}px, ${at.y}px)` }}>
      {title}
    </div>
  );
}

export function prefersReducedMotion(): boolean {
  return typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches;
}

export interface SettlingCopyProps {
  title: string;
  /** Where the copy was when the drag ended. */
  from: { x: number; y: number };
  /** Where it should land, read once the tree has drawn the drop; null when the row is not on screen. */
  locate(): { x: number; y: number } | null;
  onDone(): void;
}

export function SettlingCopy({ title, from, locate, onDone }: SettlingCopyProps) {
  const element = useRef<HTMLDivElement | null>(null);
  const latest = useRef({ locate, onDone });
  latest.current = { locate, onDone };
  useLayoutEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    // One frame first: the drop's re-flattened rows are drawn by then, so the row's place is its new one.
    const frame = requestAnimationFrame(() => {
      const to = latest.current.locate();
      const copy = element.current;
      if (!to || !copy) {
        latest.current.onDone();
        return;
      }
      copy.style.transition = `transform ${SETTLE_MS}ms ease-out`;
      copy.style.transform = `translate(${to.x}px, ${to.y}px)`;
      // A timer rather than transitionend: a copy that is already in place has no transition to end.
      timer = setTimeout(() => latest.current.onDone(), SETTLE_MS);
    });
    return () => {
      cancelAnimationFrame(frame);
      if (timer) clearTimeout(timer);
    };
  }, []);
  return (
    <div ref={element} data-drag-copy="" data-settling="" className={COPY_CLASS} style={{ transform: `translate(${from.x}px, ${from.y}px)` }}>
      {title}
    </div>
  );
}
