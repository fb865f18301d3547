// One element of the board other than a note, drawn in world units inside the camera's layer.
import { useEffect, useRef, useState, type CSSProperties, type ReactNode, type SyntheticEvent } from 'react';
import { Play } from 'lucide-react';
import { LABEL_SIZE_PX, TEXT_SIZE_PX, type AudioElement, type CanvasElement, type ConnectorElement, type PenElement, type ShapeElement, type VideoElement } from '../canvas/element';
import { effectiveBox, type Box, type Point } from '../canvas/geometry/box';
import { arrowhead, connectorSvg, type Arrowhead } from '../canvas/geometry/connector-path';
import { frameTitleBar } from '../canvas/geometry/hit-test';
import { labelBox } from '../canvas/geometry/label';
import { outlinePolygon } from '../canvas/geometry/outline';
import type { CanvasScene } from '../canvas/geometry/scene';
import type { PageFileCallbacks } from '../editor/core/editor-context';
import { backgroundTone, textTone } from './colors';

const placed = (box: Box, extra: CSSProperties = {}): CSSProperties => ({
  position: 'absolute',
  left: box.x,
  top: box.y,
  width: box.w,
  height: box.h,
  ...extra,
});

/** Dash pattern of a stroke style at a width. */
export function dashArray(style: ShapeElement['strokeStyle'], width: number): string | undefined {
  if (style === 'dashed') return `${4 * width} ${3 * width}`;
  if (style === 'dotted') return `0 ${2.5 * width}`;
  return undefined;
}

const points = (list: readonly Point[]): string => list.map((p) => `${p.x},${p.y}`).join(' ');

function ShapeView({ shape }: { shape: ShapeElement }) {
  const inset = shape.strokeWidth / 2;
  const inner = { x: inset, y: inset, w: Math.max(0, shape.w - 2 * inset), h: Math.max(0, shape.h - 2 * inset) };
  const fill = shape.fill === 'none' ? 'none' : backgroundTone(shape.fill);
  return (
    <>
      <svg width={shape.w} height={shape.h} style={{ position: 'absolute', inset: 0, overflow: 'visible' }} aria-hidden="true">
        <polygon
          points={points(outlinePolygon(shape.shape, inner))}
          fill={fill}
          stroke={textTone(shape.stroke)}
          strokeWidth={shape.strokeWidth}
          strokeDasharray={dashArray(shape.strokeStyle, shape.strokeWidth)}
          strokeLinecap={shape.strokeStyle === 'dotted' ? 'round' : 'butt'}
          strokeLinejoin="round"
        />
      </svg>
      {shape.label && (
        <div className="pointer-events-none absolute inset-0 flex items-center justify-center whitespace-pre-wrap p-2 text-center" style={{ fontSize: LABEL_SIZE_PX[shape.labelSize] }}>
          {shape.label}
        </div>
      )}
    </>
  );
}

function headShape(head: Arrowhead, color: string): ReactNode {
  if (!head) return null;
  if ('dot' in head) return <circle cx={head.dot.x} cy={head.dot.y} r={head.radius} fill={color} />;
  return <polygon points={points(head.points)} fill={color} />;
}

function unit(from: Point, to: Point): Point {
  const length = Math.hypot(to.x - from.x, to.y - from.y) || 1;
  return { x: (to.x - from.x) / length, y: (to.y - from.y) / length };
}

function ConnectorView({ connector, scene, box }: { connector: ConnectorElement; scene: CanvasScene; box: Box }) {
  const path = scene.pathOf(connector.id);
  if (!path) return null;
  const color = textTone(connector.stroke);
  const size = 6 + connector.strokeWidth * 3;
  const n = path.points.length;
  const end = arrowhead(connector.endArrow, path.end, unit(path.points[Math.max(0, n - 2)], path.points[n - 1]), size);
  const start = arrowhead(connector.startArrow, path.start, unit(path.points[Math.min(n - 1, 1)], path.points[0]), size);
  const label = labelBox(path, connector.label, connector.labelSize, connector.labelPos, scene.measure);
  const maskId = `mask-${connector.id}`;
  return (
    <svg
      style={{ position: 'absolute', left: box.x, top: box.y, overflow: 'visible' }}
      width={Math.max(1, box.w)}
      height={Math.max(1, box.h)}
      viewBox={`${box.x} ${box.y} ${Math.max(1, box.w)} ${Math.max(1, box.h)}`}
      aria-hidden="true"
    >
      {label && (
        <mask id={maskId} maskUnits="userSpaceOnUse" x={box.x - 1e4} y={box.y - 1e4} width={box.w + 2e4} height={box.h + 2e4}>
          <rect x={box.x - 1e4} y={box.y - 1e4} width={box.w + 2e4} height={box.h + 2e4} fill="white" />
          <rect x={label.x} y={label.y} width={label.w} height={label.h} fill="black" />
        </mask>
      )}
      <path
        d={connectorSvg(path)}
        fill="none"
        stroke={color}
        strokeWidth={connector.strokeWidth}
        strokeDasharray={dashArray(connector.strokeStyle, connector.strokeWidth)}
        strokeLinecap={connector.strokeStyle === 'dotted' ? 'round' : 'butt'}
        mask={label ? `url(#${maskId})` : undefined}
      />
      {/* A wide transparent stroke makes thin lines easy to point at. */}
      <path d={connectorSvg(path)} fill="none" stroke="transparent" strokeWidth={12} />
      {headShape(start, color)}
      {headShape(end, color)}
      {label && (
        <text x={label.x + label.w / 2} y={label.y + label.h / 2} textAnchor="middle" dominantBaseline="central" fontSize={LABEL_SIZE_PX[connector.labelSize]} fill="currentColor" style={{ whiteSpace: 'pre' }}>
          {connector.label}
        </text>
      )}
    </svg>
  );
}

export function penPath(pen: Pick<PenElement, 'points'>): string {
  const parts: string[] = [];
  for (let i = 0; i + 1 < pen.points.length; i += 3) parts.push(`${i === 0 ? 'M' : 'L'} ${pen.points[i]} ${pen.points[i + 1]}`);
  return parts.join(' ');
}

function PenView({ pen, erasing }: { pen: PenElement; erasing: boolean }) {
  return (
    <svg width={Math.max(1, pen.w)} height={Math.max(1, pen.h)} style={{ position: 'absolute', inset: 0, overflow: 'visible', opacity: erasing ? 0.3 : pen.highlighter ? 0.4 : 1 }} aria-hidden="true">
      <path d={penPath(pen)} fill="none" stroke={textTone(pen.color)} strokeWidth={pen.size * (pen.highlighter ? 3 : 1)} strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}

export interface ElementViewProps {
  element: Exclude<CanvasElement, { type: 'note' }>;
  scene: CanvasScene;
  name: string;
  selected: boolean;
  /** Hidden while its text is edited in a field over it. */
  editingText: boolean;
  erasing: boolean;
  /** Loads stored pictures; without it images show as grey boxes. */
  watchBlob?: PageFileCallbacks['watchBlob'];
  /** The picture's address when the caller has it already (an export). */
  imageUrl?: string;
  /** A clip's playback, run by the board; without it clips show only their name. */
  media?: MediaPlayback;
}

export interface MediaPlayback {
  playing: boolean;
  play(): void;
  /** The file could not be had: not here nor on the server, or unreadable. */
  failed(reason: 'missing' | 'error'): void;
}

/** A clip's length as the players show it: 0:07, 3:25, 1:02:09. */
export function clipLength(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  const [h, m, s] = [Math.floor(whole / 3600), Math.floor((whole % 3600) / 60), whole % 60];
  const pad = (n: number) => String(n).padStart(2, '0');
  return h > 0 ? `${h}:${pad(m)}:${pad(s)}` : `${m}:${pad(s)}`;
}

// The player takes its own pointer: its controls must not start a drag or a marquee on the board.
const keepPointer = (event: SyntheticEvent) => event.stopPropagation();

/** A clip on the board: its name and a play button, or, while it plays, the player on the stored file. */
function MediaView({ clip, watchBlob, media }: { clip: VideoElement | AudioElement; watchBlob?: PageFileCallbacks['watchBlob']; media?: MediaPlayback }) {
  const ref = useRef<HTMLDivElement>(null);
  const [url, setUrl] = useState<string | null>(null);
  const playing = Boolean(media?.playing && watchBlob);
  const failed = useRef(media?.failed);
  failed.current = media?.failed;
  useEffect(() => {
    if (!playing || !watchBlob) return;
    const watch = watchBlob(clip.src, ref.current, (view) => {
      if (view.status === 'ready') setUrl(view.url);
      else if (view.status === 'missing' || view.status === 'error') failed.current?.(view.status);
    });
    return () => {
      watch.stop();
      setUrl(null);
    };
  }, [playing, clip.src, watchBlob]);
  const kind = clip.type === 'video' ? 'Video' : 'Audio';
  const onError = () => failed.current?.('error');
  if (playing) {
    return (
      <div ref={ref} data-playing="" className="flex h-full w-full items-center justify-center" onPointerDown={keepPointer} onDoubleClick={keepPointer}>
        {!url ? (
          <span className="text-sm opacity-70">Loading…</span>
        ) : clip.type === 'video' ? (
          <video src={url} controls autoPlay playsInline className="h-full w-full rounded-lg bg-black" aria-label={clip.name || kind} onError={onError} />
        ) : (
          <audio src={url} controls autoPlay className="w-full px-2" aria-label={clip.name || kind} onError={onError} />
        )}
      </div>
    );
  }
  const poster = clip.type === 'video' ? clip.poster : undefined;
  return (
    <div ref={ref} className="relative flex h-full w-full items-center gap-2 px-3 text-sm" style={{ justifyContent: clip.type === 'video' ? 'center' : 'flex-start' }}>
      {poster && (
        <div className="absolute inset-0 overflow-hidden rounded-lg" aria-hidden="true">
          <CanvasImage src={poster} alt="" watchBlob={watchBlob} />
        </div>
      )}
      {media && watchBlob && (
        <button
          type="button"
          aria-label={`Play ${kind.toLowerCase()}`}
          className="relative flex h-9 w-9 shrink-0 items-center justify-center rounded-full bg-black/60 text-white hover:bg-black/75"
          onPointerDown={keepPointer}
          onDoubleClick={keepPointer}
          onClick={media.play}
        >
          <Play size={16} />
        </button>
      )}
      <span className="relative truncate" style={poster ? { display: 'none' } : undefined}>
        {clip.name || kind}
      </span>
      {clip.duration !== undefined && (
        <span
          data-clip-length=""
          className={`${clip.type === 'video' ? 'absolute bottom-2 right-2' : 'relative ml-auto'} shrink-0 rounded bg-black/60 px-1.5 text-xs tabular-nums text-white`}
        >
          {clipLength(clip.duration)}
        </span>
      )}
    </div>
  );
}

function CanvasImage({ src, alt, watchBlob, given }: { src: string; alt: string; watchBlob?: PageFileCallbacks['watchBlob']; given?: string }) {
  const ref = useRef<HTMLDivElement>(null);
  const [watched, setUrl] = useState<string | null>(null);
  const url = given ?? watched;
  useEffect(() => {
    if (!watchBlob || given !== undefined) return;
    const watch = watchBlob(src, ref.current, (view) => setUrl(view.status === 'ready' ? view.url : null));
    return () => watch.stop();
  }, [src, watchBlob, given]);
  return (
    <div ref={ref} className="h-full w-full" style={{ background: url ? undefined : 'rgb(127 127 127 / 0.2)' }}>
      {url && <img src={url} alt={alt} draggable={false} className="h-full w-full select-none" />}
    </div>
  );
}

export function ElementView({ element, scene, name, selected, editingText, erasing, watchBlob, imageUrl, media }: ElementViewProps) {
  const common = { 'data-element-id': element.id, 'data-element-type': element.type, 'data-selected': selected ? '' : undefined, 'aria-label': name, role: 'img' } as const;
  switch (element.type) {
    case 'connector': {
      const box = scene.indexedBox(element.id) ?? effectiveBox(element);
      return (
        <div {...common} style={{ position: 'absolute', left: 0, top: 0 }}>
          <ConnectorView connector={element} scene={scene} box={box} />
        </div>
      );
    }
    case 'shape':
      return (
        <div {...common} style={placed(element, { visibility: editingText ? 'hidden' : undefined })}>
          <ShapeView shape={element} />
        </div>
      );
    case 'text':
      return (
        <div
          {...common}
          style={placed(element, {
            height: undefined,
            minHeight: element.h,
            width: element.wrap ? element.w : undefined,
            minWidth: element.wrap ? undefined : element.w,
            whiteSpace: element.wrap ? 'pre-wrap' : 'pre',
            fontSize: TEXT_SIZE_PX[element.size],
            fontWeight: element.bold ? 600 : undefined,
            textAlign: element.align,
            color: textTone(element.color),
            visibility: editingText ? 'hidden' : undefined,
            lineHeight: 1.25,
          })}
        >
          {element.text}
        </div>
      );
    case 'frame': {
      const bar = frameTitleBar(element);
      return (
        <>
          <div {...common} style={placed(element, { border: `1px solid ${textTone(element.color)}`, borderRadius: 8, background: 'rgb(127 127 127 / 0.04)' })} />
          <div
            className="truncate text-sm opacity-70"
            style={placed(bar, { lineHeight: `${bar.h}px`, visibility: editingText ? 'hidden' : undefined })}
            aria-hidden="true"
          >
            {element.title || 'Frame'}
          </div>
        </>
      );
    }
    case 'pen':
      return (
        <div {...common} style={placed(element)}>
          <PenView pen={element} erasing={erasing} />
        </div>
      );
    case 'image':
      return (
        <div {...common} style={placed(element)}>
          <CanvasImage src={element.src} alt={element.alt} watchBlob={watchBlob} given={imageUrl} />
        </div>
      );
    case 'video':
    case 'audio':
      return (
        <div {...common} role="group" style={placed(element, { background: 'rgb(127 127 127 / 0.15)', borderRadius: 8 })}>
          <MediaView clip={element} watchBlob={watchBlob} media={media} />
        </div>
      );
  }
}
