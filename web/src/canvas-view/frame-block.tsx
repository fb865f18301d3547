// A canvas frame block in page mode: a live, scaled drawing of a frame of this page, a card for a frame of
// another page, or a chip when the page body is itself drawn on the canvas.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useElementSize } from './use-size';
import type * as Y from 'yjs';
import { Frame } from 'lucide-react';
import type { DocManager } from '../documents/doc-manager';
import { usePageDoc } from './use-page-doc';
import { getNode, isInTrash } from '../documents/tree-queries';
import type { CanvasFrameProps } from '../editor/core/editor-context';
import { effectiveBox } from '../canvas/geometry/box';
import { marquee } from '../canvas/geometry/hit-test';
import { CanvasScene } from '../canvas/geometry/scene';
import { backgroundTone } from './colors';
import { ElementView } from './element-view';
import { frameBlockLayout, gridSpacing } from './frame-layout';
import { FrameShell, type FrameShellActions } from './frame-shell';
import { NoteView } from './note-view';
import { elementName, UNTITLED } from './selection';
import { useCanvasElements } from './use-canvas-elements';

export const FRAME_NOT_FOUND = 'Frame not found';
export const PAGE_NOT_FOUND = 'Page not found';
const PLACEHOLDER_HEIGHT = 360;

export interface FrameBlockProps {
  block: CanvasFrameProps;
  hostPageId: string;
  manager: DocManager;
  index: Y.Doc;
  /** Opens a page on its canvas at the frame. */
  openFrame(pageId: string, frameId: string): void;
  /** Opens a frame of this page over page mode. */
  preview?(frameId: string, title: string, returnFocus: HTMLElement | null): void;
  /** A frame's link: with the base address to copy, and the in-app path for a new tab. */
  frameLink?(pageId: string, frameId: string): { full: string; path: string };
  /** The desktop host opens no new tabs. */
  desktop?: boolean;
  onCopyBlockLink?(blockId: string): void;
}

type Found = (found: boolean) => void;

function FrameDrawing({ doc, frameId, preview, onFound }: { doc: Y.Doc; frameId: string; preview?: FrameBlockProps['preview']; onFound?: Found }) {
  const ref = useRef<HTMLDivElement>(null);
  // A frame block is as wide as its column; its height follows from the width.
  const width = useElementSize(ref)?.w ?? 0;
  const elements = useCanvasElements(doc);
  const scene = useMemo(() => new CanvasScene(elements), [elements]);
  const frame = scene.elements.get(frameId);
  const found = frame?.type === 'frame';
  useEffect(() => onFound?.(found), [found, onFound]);
  if (!frame || frame.type !== 'frame') {
    return (
      <div ref={ref} className="rounded-lg border border-dashed border-black/20 p-6 text-center text-sm opacity-70">
        {FRAME_NOT_FOUND}
      </div>
    );
  }
  const box = effectiveBox(frame);
  const layout = frameBlockLayout(width, box);
  const contents = marquee(scene, box, 'touch').filter((e) => e.id !== frame.id);
  const grid = gridSpacing(layout.scale);
  const names = { pageTitle: '', byId: (id: string) => scene.elements.get(id) };
  const title = frame.title || 'Frame';
  return (
    <div
      ref={ref}
      role="img"
      aria-label={`Canvas frame: ${title}`}
      className="relative w-full overflow-hidden rounded-lg"
      style={{ height: layout.height }}
      onDoubleClick={(event) => preview?.(frame.id, frame.title, event.currentTarget)}
    >
      <div
        className="absolute inset-0"
        style={{ backgroundImage: 'radial-gradient(rgb(127 127 127 / 0.35) 1px, transparent 1px)', backgroundSize: `${grid}px ${grid}px` }}
      />
      <div
        className="absolute overflow-hidden"
        style={{ left: layout.left, top: 0, width: box.w * layout.scale, height: layout.height, background: frame.color === 'default' ? 'rgb(127 127 127 / 0.05)' : backgroundTone(frame.color) }}
      >
        <div style={{ position: 'absolute', left: 0, top: 0, transformOrigin: '0 0', transform: `scale(${layout.scale}) translate(${-box.x}px, ${-box.y}px)` }}>
          {contents.map((element) =>
            element.type === 'note' ? (
              <NoteView key={element.id} doc={doc} note={element} name={elementName(element, names)} pageKey="" live={false} editing={false} selected={false} readOnly onHeight={() => {}} />
            ) : (
              <ElementView key={element.id} element={element} scene={scene} name={elementName(element, names)} selected={false} editingText={false} erasing={false} />
            ),
          )}
        </div>
      </div>
      <span className="absolute left-2 top-2 rounded bg-white/90 px-1.5 py-0.5 text-xs shadow-sm dark:bg-neutral-900/90">{title}</span>
    </div>
  );
}

function SamePageFrame({ manager, pageId, frameId, preview, onFound }: { manager: DocManager; pageId: string; frameId: string; preview?: FrameBlockProps['preview']; onFound?: Found }) {
  const doc = usePageDoc(manager, pageId);
  if (!doc) return <div aria-busy="true" style={{ height: PLACEHOLDER_HEIGHT }} />;
  return <FrameDrawing doc={doc} frameId={frameId} preview={preview} onFound={onFound} />;
}

export function FrameBlock({ block, hostPageId, manager, index, openFrame, preview, frameLink, desktop = false, onCopyBlockLink }: FrameBlockProps) {
  const probe = useRef<HTMLDivElement>(null);
  const [found, setFound] = useState(false);
  const shellActions = (pageId: string, samePage: boolean): FrameShellActions => {
    const link = frameLink?.(pageId, block.frameId);
    return {
      openInCanvas: () => openFrame(pageId, block.frameId),
      openInPeek: samePage && found && preview ? () => preview(block.frameId, block.title, probe.current) : undefined,
      openInNewTab: !desktop && link ? () => void window.open(link.path, '_blank', 'noopener') : undefined,
      link: link?.full ?? '',
      onCopyBlockLink,
    };
  };
  const [inCanvas, setInCanvas] = useState(false);
  useLayoutEffect(() => setInCanvas(probe.current?.closest('[data-canvas-layer]') != null), []);
  const pageId = block.pageId || hostPageId;
  const title = block.title || 'Frame';
  if (pageId !== hostPageId) {
    const node = getNode(index, pageId);
    const gone = !node || isInTrash(index, pageId);
    return (
      <div ref={probe}>
        <FrameShell block={block} actions={shellActions(pageId, false)} openDisabled={gone}>
        <button
          type="button"
          disabled={gone}
          onClick={() => openFrame(pageId, block.frameId)}
          className="flex w-full items-center gap-3 rounded-lg border border-black/10 p-3 text-left hover:bg-black/5 disabled:cursor-not-allowed disabled:opacity-60 dark:border-white/10"
        >
          {node?.icon && !gone ? <span aria-hidden="true">{node.icon}</span> : <Frame size={18} aria-hidden="true" />}
          <span className="min-w-0">
            <span className="block truncate font-medium">{gone ? PAGE_NOT_FOUND : node.title || UNTITLED}</span>
            <span className="block truncate text-sm opacity-70">Frame: {title}</span>
          </span>
        </button>
        </FrameShell>
      </div>
    );
  }
  return (
    <div ref={probe}>
      {inCanvas ? (
        <button type="button" onClick={() => openFrame(hostPageId, block.frameId)} className="flex items-center gap-2 rounded-md border border-black/10 px-2 py-1 text-sm dark:border-white/10">
          <Frame size={14} aria-hidden="true" />
          <span>{title}</span>
          <span className="opacity-60">Shown in page mode</span>
        </button>
      ) : (
        <FrameShell block={block} actions={shellActions(hostPageId, true)}>
          <SamePageFrame manager={manager} pageId={hostPageId} frameId={block.frameId} preview={preview} onFound={setFound} />
        </FrameShell>
      )}
    </div>
  );
}
