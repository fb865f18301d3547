// A frame of the page opened over page mode: the page's canvas focused on the frame, with a rail of actions.
import type { ReactNode } from 'react';
import type * as Y from 'yjs';
import { Copy, ExternalLink, Maximize2, X } from 'lucide-react';
import type { DocManager } from '../documents/doc-manager';
import { usePageDoc } from './use-page-doc';
import { Dialog, DialogContent } from '../ui/dialog';
import { UNTITLED } from './selection';
import { canvasHitKey } from '../model/canvas-hit-key';

export interface FramePreviewRequest {
  pageId: string;
  frameId: string;
  title: string;
  /** Where the focus goes back to when the dialog closes. */
  returnFocus: HTMLElement | null;
}

export const PREVIEW_PADDING = 48;
export const PREVIEW_MAX_ZOOM = 2;

/** The in-app path of a frame: its page on the canvas at the frame. */
export const framePath = (workspaceId: string, pageId: string, frameId: string): string =>
  `/w/${encodeURIComponent(workspaceId)}/p/${encodeURIComponent(pageId)}?mode=canvas#${canvasHitKey(frameId)}`;

export interface FramePreviewProps {
  request: FramePreviewRequest;
  manager: DocManager;
  desktop: boolean;
  /** Draws the page's canvas on its document, focused on the frame. */
  board(doc: Y.Doc, frameId: string): ReactNode;
  onClose(): void;
  openInCanvas(): void;
  openInNewTab(): void;
  copyLink(): void;
}

const RAIL_BUTTON = 'flex h-9 w-9 items-center justify-center rounded-full border border-black/10 bg-white hover:bg-black/5 dark:border-white/10 dark:bg-neutral-900 dark:hover:bg-white/10';

export function FramePreview({ request, manager, desktop, board, onClose, openInCanvas, openInNewTab, copyLink }: FramePreviewProps) {
  const doc = usePageDoc(manager, request.pageId);
  const close = () => {
    onClose();
    const target = request.returnFocus;
    if (target?.isConnected) requestAnimationFrame(() => target.focus());
  };
  const rail: { label: string; icon: ReactNode; run(): void }[] = [
    { label: 'Close', icon: <X size={16} />, run: close },
    { label: 'Open in canvas', icon: <Maximize2 size={16} />, run: openInCanvas },
    ...(desktop ? [] : [{ label: 'Open in new tab', icon: <ExternalLink size={16} />, run: openInNewTab }]),
    { label: 'Copy link', icon: <Copy size={16} />, run: copyLink },
  ];
  return (
    <Dialog open onOpenChange={(open) => !open && close()}>
      <DialogContent
        size="full"
        title={`Canvas frame: ${request.title || UNTITLED}`}
        titleHidden
        description="A frame of this page, on the canvas."
        descriptionHidden
        className="!p-0"
        onEscapeKeyDown={(event) => {
          const target = event.target as HTMLElement | null;
          if (target && (target.tagName === 'INPUT' || target.tagName === 'TEXTAREA' || target.isContentEditable)) event.preventDefault();
        }}
      >
        <div className="flex min-h-0 flex-1">
          <div className="relative min-h-0 flex-1">{doc ? board(doc, request.frameId) : <div aria-busy="true" className="h-full" />}</div>
          <div className="flex flex-col gap-2 p-2">
            {rail.map((entry) => (
              <button key={entry.label} type="button" aria-label={entry.label} title={entry.label} className={RAIL_BUTTON} onClick={entry.run}>
                {entry.icon}
              </button>
            ))}
          </div>
        </div>
      </DialogContent>
    </Dialog>
  );
}
