// A page's cover at full width above the title: a gallery background, or a stored or linked picture drawn as an
// image element (never as CSS text), moved vertically while repositioning.

import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { galleryCover, isCoverValue } from '../../model/cover';
import type { NodeCover } from '../../model/node-record';
import type { BlobView, FileStatus, PageFileCallbacks } from '../core/editor-context';
import { FILE_ACTION_LABELS, fileStateView, type FileAction } from '../blocks/media-rules';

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

/** What a stored cover's upload badge asks of the page's file services. */
export type CoverFiles = Pick<PageFileCallbacks, 'fileState' | 'retryUpload' | 'openSyncSettings'>;

/**
 * A stored cover's upload state while the upload is not done: its text and, on an editable page, the actions of
 * an attachment in the same state. An uploaded (or never uploading) cover shows no badge.
 */
function UploadBadge({ src, files, editable }: { src: string; files: CoverFiles; editable: boolean }) {
  const [status, setStatus] = useState<FileStatus | null>(null);
  // The server is not asked: only the upload queue's state is shown.
  useEffect(() => files.fileState(src, setStatus, { server: false }), [src, files]);
  if (!status || status.upload.kind === 'none') return null;
  const shown = fileStateView(status, false);
  const act = (action: FileAction) => {
    if (action === 'retry' || action === 'retry-now') files.retryUpload(src);
    else if (action === 'settings' || action === 'open-settings') files.openSyncSettings();
  };
  return (
    <div role="status" data-cover-upload={status.upload.kind} className="absolute left-2 top-2 flex items-center gap-2 rounded bg-white/90 px-2 py-0.5 text-xs text-neutral-800">
      <span>{shown.text}</span>
      {editable &&
        shown.actions
          .filter((action) => action !== 'remove-local')
          .map((action) => (
            <button key={action} type="button" className="underline" onClick={() => act(action)}>
              {FILE_ACTION_LABELS[action]}
            </button>
          ))}
    </div>
  );
}

export interface CoverViewProps {
  cover: NodeCover;
  load?: CoverLoader;
  /** The upload state of a stored cover. */
  files?: CoverFiles;
  editable?: boolean;
  /** While repositioning: the position shown, and the drag that moves it. */
  positionY?: number;
  onDragPosition?: (positionY: number) => void;
}

export function CoverView({ cover, load, files, editable = false, positionY, onDragPosition }: CoverViewProps) {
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
      {files && valid && cover.kind === 'blob' && <UploadBadge src={cover.value} files={files} editable={editable} />}
    </div>
  );
}

/** Whether the cover draws anything at all. */
export const coverShows = (cover: NodeCover | undefined): cover is NodeCover =>
  !!cover && isCoverValue(cover.kind, cover.value) && (cover.kind !== 'gallery' || !!galleryCover(cover.value));
