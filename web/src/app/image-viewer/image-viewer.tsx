// The full-screen image viewer: one request's images, walked through with the arrows, zoomed by steps, the wheel,
// a pinch or a double click, moved by dragging, and saved, copied, opened or deleted from its toolbar. The
// geometry is viewer-math.ts; where a source comes from and what the actions do are the host's.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type PointerEvent as ReactPointerEvent, type ReactNode, type WheelEvent as ReactWheelEvent } from 'react';
import * as DialogPrimitive from '@radix-ui/react-dialog';
import { ChevronLeft, ChevronRight, Copy, Download, ExternalLink, ImageOff, Maximize, Trash2, X, ZoomIn, ZoomOut } from 'lucide-react';
import { isBlobRef } from '../../model/blob-ref';
import { Spinner } from '../../ui/spinner';
import { Tooltip } from '../../ui/tooltip';
import type { ImageViewerRequest, ViewerImage } from '../../ui/image-viewer-request';
import { ConfirmDialog } from '../shell/confirm-dialog';
import {
  clampTransform,
  DOUBLE_MS,
  DOUBLE_PX,
  fitScale,
  MOVE_PX,
  pinchOf,
  pinchTransform,
  stepScale,
  swipeStep,
  toggleZoom,
  walk,
  wheelFactor,
  zoomAbout,
  zoomTo,
  type Point,
  type Size,
  type Transform,
} from './viewer-math';

export type SourceState = { status: 'loading' } | { status: 'ready'; url: string } | { status: 'missing' };

export interface ViewerServices {
  /** Follows a blob reference's object address; returns the stop. */
  resolve(src: string, onChange: (state: SourceState) => void): () => void;
  download(image: ViewerImage): void;
  /** Absent where the browser cannot put images on the clipboard. */
  copy?: (image: ViewerImage) => void;
  openOriginal(src: string): void;
}

/** An address of the web by its scheme, in any case, followed by "://". */
const isWebAddress = (src: string) => /^https?:\/\//i.test(src);
const ANIMATE_MS = 120;
const DRAWN_WHEN_UNSIZED: Size = { w: 300, h: 150 };

function useSource(src: string, services: ViewerServices): SourceState {
  const [state, setState] = useState<{ src: string; state: SourceState }>({ src, state: { status: 'loading' } });
  useEffect(() => {
    if (!isBlobRef(src)) return;
    setState({ src, state: { status: 'loading' } });
    return services.resolve(src, (next) => setState({ src, state: next }));
  }, [src, services]);
  if (isWebAddress(src)) return { status: 'ready', url: src };
  if (!isBlobRef(src)) return { status: 'missing' };
  return state.src === src ? state.state : { status: 'loading' };
}

/** Loads a neighbour ahead of time, so walking to it shows it at once. */
function Preload({ src, services }: { src: string; services: ViewerServices }) {
  const source = useSource(src, services);
  useEffect(() => {
    if (source.status !== 'ready') return;
    const image = new Image();
    image.referrerPolicy = 'no-referrer';
    image.src = source.url;
  }, [source]);
  return null;
}

function ToolButton({ label, shortcut, disabled, onClick, children }: { label: string; shortcut?: string; disabled?: boolean; onClick(): void; children: ReactNode }) {
  return (
    <Tooltip label={label} shortcut={shortcut ? [shortcut] : undefined}>
      <button type="button" aria-label={label} disabled={disabled} onClick={onClick} className="rounded-md p-2 hover:bg-white/15 disabled:cursor-not-allowed disabled:opacity-40">
        {children}
      </button>
    </Tooltip>
  );
}

interface PointerStart {
  id: number;
  type: string;
  start: Point;
  last: Point;
  onImage: boolean;
}

export interface ImageViewerProps {
  request: ImageViewerRequest;
  services: ViewerServices;
  onClose(): void;
}

export function ImageViewer({ request, services, onClose }: ImageViewerProps) {
  const [images, setImages] = useState(() => [...request.images]);
  const [index, setIndex] = useState(request.index);
  const [stored, setStored] = useState<Transform | null>(null);
  const [animated, setAnimated] = useState(false);
  const [natural, setNatural] = useState<{ src: string; size: Size } | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  const [stage, setStage] = useState<Size>(() => ({ w: window.innerWidth, h: window.innerHeight }));
  const [confirming, setConfirming] = useState(false);
  const stageRef = useRef<HTMLDivElement | null>(null);
  const imageRef = useRef<HTMLImageElement | null>(null);

  const image = images[Math.min(index, images.length - 1)];
  const source = useSource(image.src, services);
  const unavailable = source.status === 'missing' || failed === image.src;
  const size = natural?.src === image.src ? natural.size : null;
  const drawnSize = size && size.w > 0 && size.h > 0 ? size : DRAWN_WHEN_UNSIZED;
  const fit = size ? fitScale(drawnSize, stage) : 1;
  const shown: Transform = stored ?? { x: 0, y: 0, s: fit };
  // The latest values for the pointer handlers, which live across renders.
  const live = useRef({ shown, fit, drawnSize, stage, atFit: stored === null });
  live.current = { shown, fit, drawnSize, stage, atFit: stored === null };

  useLayoutEffect(() => {
    const element = stageRef.current;
    if (!element) return;
    const measure = () => {
      const box = element.getBoundingClientRect();
      setStage(box.width > 0 && box.height > 0 ? { w: box.width, h: box.height } : { w: window.innerWidth, h: window.innerHeight });
    };
    measure();
    const Watch = window.ResizeObserver;
    const watch = Watch ? new Watch(measure) : null;
    watch?.observe(element);
    window.addEventListener('resize', measure);
    return () => {
      watch?.disconnect();
      window.removeEventListener('resize', measure);
    };
  }, []);

  // Another image starts at fit, without the animation.
  useEffect(() => {
    setStored(null);
    setAnimated(false);
  }, [image.key]);

  const store = useCallback((next: Transform | null, animate: boolean) => {
    setAnimated(animate);
    setStored(next === null ? null : clampTransform(next, live.current.drawnSize, live.current.stage));
  }, []);

  const zoomToScale = (scale: number, point?: Point) => store(zoomTo(live.current.shown, scale, point), true);
  const stepZoom = (direction: 'in' | 'out') => zoomToScale(stepScale(live.current.shown.s, direction));
  const fitImage = () => store(null, true);
  const toggleAt = (point: Point) => {
    const next = toggleZoom(live.current.shown, live.current.fit, point);
    store(next === 'fit' ? null : next, true);
  };
  const go = (step: number) => setIndex((current) => walk(current, step, images.length));
  const canDelete = request.onDelete !== undefined;

  const confirmDelete = () => {
    const key = image.key;
    request.onDelete?.(key);
    const left = images.filter((entry) => entry.key !== key);
    if (left.length === 0) {
      onClose();
      return;
    }
    setImages(left);
    setIndex((current) => Math.min(current, left.length - 1));
  };

  const onKeyDown = (event: ReactKeyboardEvent) => {
    if (confirming || event.metaKey || event.ctrlKey || event.altKey) return;
    const run: Record<string, (() => void) | undefined> = {
      ArrowLeft: images.length > 1 ? () => go(-1) : undefined,
      ArrowRight: images.length > 1 ? () => go(1) : undefined,
      '+': () => stepZoom('in'),
      '=': () => stepZoom('in'),
      '-': () => stepZoom('out'),
      '0': fitImage,
      '1': () => zoomToScale(1),
      Delete: canDelete ? () => setConfirming(true) : undefined,
      Backspace: canDelete ? () => setConfirming(true) : undefined,
      Escape: onClose,
    };
    const action = Object.prototype.hasOwnProperty.call(run, event.key) ? run[event.key] : undefined;
    if (!action) return;
    event.preventDefault();
    event.stopPropagation();
    action();
  };

  // Pointers on the stage, as the gesture rules say.
  const pointers = useRef(new Map<number, PointerStart>());
  const pan = useRef<{ from: Transform; at: Point } | null>(null);
  const pinch = useRef<{ from: Transform; start: { distance: number; mid: Point } } | null>(null);
  const moved = useRef(false);
  const lastDown = useRef<{ type: string; at: number; point: Point } | null>(null);

  const relative = (event: { clientX: number; clientY: number }): Point => {
    const box = stageRef.current?.getBoundingClientRect();
    const left = box && box.width > 0 ? box.left : 0;
    const top = box && box.height > 0 ? box.top : 0;
    return { x: event.clientX - left - live.current.stage.w / 2, y: event.clientY - top - live.current.stage.h / 2 };
  };
  const startPan = (point: Point) => {
    pan.current = { from: live.current.shown, at: point };
  };
  const twoPointers = () => {
    const [a, b] = [...pointers.current.values()];
    return pinchOf(a.last, b.last);
  };

  const onPointerDown = (event: ReactPointerEvent) => {
    if (event.pointerType === 'mouse' && event.button !== 0) return;
    (event.currentTarget as HTMLElement).setPointerCapture?.(event.pointerId);
    const point = relative(event);
    pointers.current.set(event.pointerId, { id: event.pointerId, type: event.pointerType, start: point, last: point, onImage: event.target === imageRef.current });
    if (pointers.current.size === 1) {
      moved.current = false;
      startPan(point);
      const previous = lastDown.current;
      const now = event.timeStamp;
      if (previous && previous.type === event.pointerType && now - previous.at <= DOUBLE_MS && Math.hypot(point.x - previous.point.x, point.y - previous.point.y) <= DOUBLE_PX) {
        moved.current = true;
        lastDown.current = null;
        toggleAt(point);
      } else {
        lastDown.current = { type: event.pointerType, at: now, point };
      }
    } else if (pointers.current.size === 2) {
      moved.current = true;
      pinch.current = { from: live.current.shown, start: twoPointers() };
    }
  };

  const onPointerMove = (event: ReactPointerEvent) => {
    const entry = pointers.current.get(event.pointerId);
    if (!entry) return;
    entry.last = relative(event);
    if (pointers.current.size >= 2 && pinch.current) {
      store(pinchTransform(pinch.current.from, pinch.current.start, twoPointers()), false);
      return;
    }
    if (pointers.current.size !== 1) return;
    if (Math.hypot(entry.last.x - entry.start.x, entry.last.y - entry.start.y) > MOVE_PX) moved.current = true;
    if (!moved.current || !pan.current) return;
    if (entry.type === 'touch' && live.current.atFit) return;
    const { from, at } = pan.current;
    store({ x: from.x + entry.last.x - at.x, y: from.y + entry.last.y - at.y, s: from.s }, false);
  };

  const onPointerEnd = (event: ReactPointerEvent, cancelled: boolean) => {
    const entry = pointers.current.get(event.pointerId);
    if (!entry) return;
    (event.currentTarget as HTMLElement).releasePointerCapture?.(event.pointerId);
    pointers.current.delete(event.pointerId);
    pinch.current = null;
    if (pointers.current.size === 1) {
      const [left] = pointers.current.values();
      startPan(left.last);
      return;
    }
    if (pointers.current.size > 0 || cancelled) return;
    if (entry.type === 'touch' && moved.current && live.current.atFit) {
      const step = swipeStep(entry.last.x - entry.start.x, entry.last.y - entry.start.y);
      if (step !== 0 && images.length > 1) go(step);
      return;
    }
    if (!moved.current && !entry.onImage) onClose();
  };

  const onWheel = (event: ReactWheelEvent) => {
    store(zoomAbout(live.current.shown, wheelFactor(event.deltaY, event.deltaMode, event.ctrlKey), relative(event)), false);
  };
  // React's wheel listener is passive; the page's own scrolling is stopped here.
  useEffect(() => {
    const element = stageRef.current;
    if (!element) return;
    const stop = (event: WheelEvent) => event.preventDefault();
    element.addEventListener('wheel', stop, { passive: false });
    return () => element.removeEventListener('wheel', stop);
  }, []);

  const larger = drawnSize.w * shown.s > stage.w || drawnSize.h * shown.s > stage.h;
  const percent = Math.round(shown.s * 100) + '%';
  const previous = images.length > 1 ? images[walk(index, -1, images.length)] : null;
  const next = images.length > 2 ? images[walk(index, 1, images.length)] : null;

  return (
    <DialogPrimitive.Root open onOpenChange={(open) => !open && onClose()}>
      <DialogPrimitive.Portal>
        {/* On the dialogs' own layer: the delete question, opened later, draws above it. */}
        <DialogPrimitive.Overlay className="fixed inset-0 z-40 bg-black/80 backdrop-blur-sm" />
        <DialogPrimitive.Content
          aria-describedby={undefined}
          data-image-viewer
          className="fixed inset-0 z-40 text-white outline-none"
          onKeyDown={onKeyDown}
          // Escape is the viewer's own key (it is ignored while the delete question is open).
          onEscapeKeyDown={(event) => event.preventDefault()}
        >
          <DialogPrimitive.Title className="sr-only">{image.alt || 'Image'}</DialogPrimitive.Title>
          <div
            ref={stageRef}
            data-stage
            className={`absolute inset-0 touch-none select-none overflow-hidden ${larger ? 'cursor-grab' : ''}`}
            onPointerDown={onPointerDown}
            onPointerMove={onPointerMove}
            onPointerUp={(event) => onPointerEnd(event, false)}
            onPointerCancel={(event) => onPointerEnd(event, true)}
            onWheel={onWheel}
          >
            {unavailable ? (
              <div role="status" className="absolute inset-0 flex flex-col items-center justify-center gap-2 opacity-80">
                <ImageOff size={32} aria-hidden="true" />
                Image unavailable
              </div>
            ) : source.status === 'loading' ? (
              <div role="status" aria-label="Loading" className="absolute inset-0 flex items-center justify-center">
                <Spinner size={28} />
              </div>
            ) : (
              <img
                ref={imageRef}
                key={image.key}
                src={source.url}
                alt={image.alt}
                draggable={false}
                referrerPolicy="no-referrer"
                onLoad={(event) => setNatural({ src: image.src, size: { w: event.currentTarget.naturalWidth, h: event.currentTarget.naturalHeight } })}
                onError={() => setFailed(image.src)}
                style={{
                  position: 'absolute',
                  left: '50%',
                  top: '50%',
                  width: drawnSize.w,
                  height: drawnSize.h,
                  maxWidth: 'none',
                  visibility: size ? 'visible' : 'hidden',
                  transform: `translate(-50%, -50%) translate(${shown.x}px, ${shown.y}px) scale(${shown.s})`,
                  transition: animated ? `transform ${ANIMATE_MS}ms ease-out` : 'none',
                }}
              />
            )}
          </div>
          {previous && previous.key !== image.key && <Preload src={previous.src} services={services} />}
          {next && <Preload src={next.src} services={services} />}
          <DialogPrimitive.Close aria-label="Close" className="absolute right-4 top-4 rounded-full bg-black/50 p-2 hover:bg-black/70">
            <X size={18} />
          </DialogPrimitive.Close>
          <div role="toolbar" aria-label="Image tools" className="absolute bottom-4 left-1/2 flex -translate-x-1/2 items-center gap-1 rounded-xl bg-black/60 px-2 py-1 text-sm">
            {images.length > 1 && (
              <>
                <ToolButton label="Previous image" shortcut="←" onClick={() => go(-1)}>
                  <ChevronLeft size={18} />
                </ToolButton>
                <span data-counter className="px-1 tabular-nums">
                  {index + 1} / {images.length}
                </span>
                <ToolButton label="Next image" shortcut="→" onClick={() => go(1)}>
                  <ChevronRight size={18} />
                </ToolButton>
                <span role="separator" className="mx-1 h-5 w-px bg-white/30" />
              </>
            )}
            <ToolButton label="Fit to screen" shortcut="0" disabled={!size} onClick={fitImage}>
              <Maximize size={18} />
            </ToolButton>
            <ToolButton label="Zoom out" shortcut="-" disabled={!size} onClick={() => stepZoom('out')}>
              <ZoomOut size={18} />
            </ToolButton>
            <Tooltip label="Actual size" shortcut={['1']}>
              <button type="button" aria-label="Zoom to 100%" data-scale disabled={!size} onClick={() => zoomToScale(1)} className="min-w-[3.5rem] rounded-md px-2 py-2 tabular-nums hover:bg-white/15 disabled:opacity-40">
                {percent}
              </button>
            </Tooltip>
            <ToolButton label="Zoom in" shortcut="+" disabled={!size} onClick={() => stepZoom('in')}>
              <ZoomIn size={18} />
            </ToolButton>
            <span role="separator" className="mx-1 h-5 w-px bg-white/30" />
            <ToolButton label="Download" disabled={unavailable} onClick={() => services.download(image)}>
              <Download size={18} />
            </ToolButton>
            {services.copy && (
              <ToolButton label="Copy image" disabled={unavailable} onClick={() => services.copy?.(image)}>
                <Copy size={18} />
              </ToolButton>
            )}
            {!isBlobRef(image.src) && (
              <ToolButton label="Open original" onClick={() => services.openOriginal(image.src)}>
                <ExternalLink size={18} />
              </ToolButton>
            )}
            {canDelete && (
              <>
                <span role="separator" className="mx-1 h-5 w-px bg-white/30" />
                <ToolButton label="Delete image" shortcut="Del" onClick={() => setConfirming(true)}>
                  <Trash2 size={18} />
                </ToolButton>
              </>
            )}
          </div>
          <ConfirmDialog
            open={confirming}
            onOpenChange={setConfirming}
            title="Delete this image?"
            description={'It will be removed from this ' + (request.where === 'canvas' ? 'canvas' : 'page') + '.'}
            confirmLabel="Delete"
            onConfirm={confirmDelete}
          />
        </DialogPrimitive.Content>
      </DialogPrimitive.Portal>
    </DialogPrimitive.Root>
  );
}
