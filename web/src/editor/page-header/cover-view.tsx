// A page's cover at full width above the title: a gallery background, or a stored or linked picture drawn as an
// image element (never as CSS text), moved vertically while repositioning.

import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { galleryCover, isCoverValue } from '../../model/cover';
import type { NodeCover } from '../../model/node-record';
import type { BlobView } from '../core/editor-context';

export const COVER_HEIGHT = 200;

export type CoverLoader = (src: string, target: Element | null, onChange: (view: BlobView) => void) => { retry(): void; stop(): void };

function useStoredPicture(src: string | null, load: CoverLoader | undefined, target: Element | null): { view: BlobView; retry(): void } {
  const [view, setView] = useState<BlobView>({ status: 'loading' });
  const watch = useRef<{ retry(): void; stop(): void } | null>(null);
  useEffect(() => {
    if (!src) return;
    if (!load) {
      setView({ status: 'error' });
      return;
    }
    setView({ status: 'loading' });
    const started = load(src, target, setView);
    watch.current = started;
    return () => {
      started.stop();
      watch.current = null;
    };
  }, [src, load, target]);
  return { view, retry: () => watch.current?.retry() };
}

export interface CoverViewProps {
  cover: NodeCover;
  load?: CoverLoader;
  /** While repositioning: the position shown, and the drag that moves it. */
  positionY?: number;
  onDragPosition?: (positionY: number) => void;
}

export function CoverView({ cover, load, positionY, onDragPosition }: CoverViewProps) {
  const frame = useRef<HTMLDivElement | null>(null);
  const valid = isCoverValue(cover.kind, cover.value);
  const gallery = valid && cover.kind === 'gallery' ? galleryCover(cover.value) : undefined;
  const stored = useStoredPicture(valid && cover.kind === 'blob' ? cover.value : null, load, frame.current);
  const [failed, setFailed] = useState(false);
  useEffect(() => setFailed(false), [cover.value]);
  const y = positionY ?? cover.positionY;
  const drag = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (!onDragPosition || !frame.current) return;
    event.preventDefault();
    const element = frame.current;
    const startY = event.clientY;
    const start = y;
    element.setPointerCapture?.(event.pointerId);
    const move = (moved: PointerEvent) => {
      // Dragging the picture down shows more of its top.
      const next = start - ((moved.clientY - startY) / COVER_HEIGHT) * 100;
      onDragPosition(Math.round(Math.min(100, Math.max(0, next))));
    };
    const up = () => {
      element.removeEventListener('pointermove', move);
      element.removeEventListener('pointerup', up);
    };
    element.addEventListener('pointermove', move);
    element.addEventListener('pointerup', up);
  };
  let content: React.ReactNode = null;
  if (gallery) {
    content = <div className="h-full w-full" style={
          gallery.background.startsWith('linear-gradient')
            ? { backgroundImage: gallery.background, backgroundSize: '100% 300%', backgroundPosition: `50% ${y}%` }
            : { backgroundColor: gallery.background }
        } data-cover-gallery={gallery.id} />;
  } else if (valid && cover.kind === 'url' && !failed) {
    content = (
      <img src={cover.value} alt="" referrerPolicy="no-referrer" draggable={false} onError={() => setFailed(true)} className="h-full w-full object-cover" style={{ objectPosition: `50% ${y}%` }} />
    );
  } else if (valid && cover.kind === 'blob') {
    const { view } = stored;
    content =
      view.status === 'ready' ? (
        <img src={view.url} alt="" draggable={false} className="h-full w-full object-cover" style={{ objectPosition: `50% ${y}%` }} />
      ) : (
        <div className="flex h-full w-full items-center justify-center bg-black/5 text-sm opacity-70">
          {view.status === 'loading' ? '' : view.status === 'missing' ? 'Waiting for this file from another device' : (
            <span>
              Couldn&apos;t load this file{' '}
              <button type="button" className="underline" onClick={() => stored.retry()}>
                Try again
              </button>
            </span>
          )}
        </div>
      );
  }
  if (!content) return null;
  return (
    <div
      ref={frame}
      data-page-cover={cover.kind}
      data-position-y={y}
      className={`relative w-full overflow-hidden ${onDragPosition ? 'cursor-ns-resize' : ''}`}
      style={{ height: COVER_HEIGHT }}
      onPointerDown={onDragPosition ? drag : undefined}
    >
      {content}
    </div>
  );
}

/** Whether the cover draws anything at all. */
export const coverShows = (cover: NodeCover | undefined): cover is NodeCover =>
  !!cover && isCoverValue(cover.kind, cover.value) && (cover.kind !== 'gallery' || !!galleryCover(cover.value));
