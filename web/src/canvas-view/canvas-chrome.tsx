// The controls around the board: the tool bar, the pen options and the zoom group.
import type { ReactNode } from 'react';
import { ArrowUpRight, Eraser, Frame, Hand, Image, Maximize, Minus, MousePointer2, Pencil, Plus, Shapes, StickyNote, Type, Workflow } from 'lucide-react';
import { PEN_SIZES, type PenSize, type ShapeKind } from '../canvas/element';
import { DropdownMenu } from '../ui/dropdown-menu';
import { Tooltip } from '../ui/tooltip';
import { MAX_ZOOM, MIN_ZOOM } from './camera';
import { textTone } from './colors';
import { SHAPE_NAMES, VIEWING_TOOLS, type CanvasTool } from './tools';

const BUTTON =
  'flex h-8 w-8 items-center justify-center rounded-md hover:bg-black/5 disabled:cursor-not-allowed disabled:opacity-30 aria-pressed:bg-blue-500/15 aria-pressed:text-blue-700 dark:hover:bg-white/10';
const BAR = 'pointer-events-auto flex items-center gap-0.5 rounded-lg border border-black/10 bg-white p-1 shadow-sm dark:border-white/10 dark:bg-neutral-900';

interface ToolEntry {
  tool: CanvasTool;
  label: string;
  key?: string;
  icon: ReactNode;
}

function toolEntries(shapeKind: ShapeKind, imageLabel: string): ToolEntry[] {
  return [
    { tool: 'select', label: 'Select', key: 'V', icon: <MousePointer2 size={16} /> },
    { tool: 'hand', label: 'Hand', key: 'H', icon: <Hand size={16} /> },
    { tool: 'note', label: 'Note', key: 'N', icon: <StickyNote size={16} /> },
    { tool: 'text', label: 'Text', key: 'T', icon: <Type size={16} /> },
    { tool: 'shape', label: `Shape: ${SHAPE_NAMES[shapeKind]}`, key: 'S', icon: <Shapes size={16} /> },
    { tool: 'connector', label: 'Connector', key: 'C', icon: <ArrowUpRight size={16} /> },
    { tool: 'pen', label: 'Pen', key: 'P', icon: <Pencil size={16} /> },
    { tool: 'eraser', label: 'Eraser', key: 'E', icon: <Eraser size={16} /> },
    { tool: 'image', label: imageLabel, icon: <Image size={16} /> },
    { tool: 'frame', label: 'Frame', key: 'F', icon: <Frame size={16} /> },
  ];
}

export interface ToolBarProps {
  tool: CanvasTool;
  shapeKind: ShapeKind;
  readOnly: boolean;
  /** The server takes files other than images. */
  takesMedia: boolean;
  onTool(tool: CanvasTool): void;
  /** Opens the Mermaid dialog; a read-only canvas has no such button. */
  onMermaid?(): void;
}

export const MERMAID_BUTTON = 'Insert Mermaid diagram';

export function ToolBar({ tool, shapeKind, readOnly, takesMedia, onTool, onMermaid }: ToolBarProps) {
  const entries = toolEntries(shapeKind, takesMedia ? 'Image or media' : 'Image').filter((entry) => !readOnly || VIEWING_TOOLS.has(entry.tool));
  return (
    <div role="toolbar" aria-label="Canvas tools" aria-orientation="horizontal" className={BAR}>
      {entries.map((entry) => (
        <Tooltip key={entry.tool} label={entry.label} shortcut={entry.key ? [entry.key] : undefined}>
          <button type="button" aria-label={entry.label} aria-pressed={tool === entry.tool} className={BUTTON} onClick={() => onTool(entry.tool)}>
            {entry.icon}
          </button>
        </Tooltip>
      ))}
      {onMermaid && !readOnly && (
        <Tooltip label={MERMAID_BUTTON}>
          <button type="button" aria-label={MERMAID_BUTTON} aria-haspopup="dialog" className={BUTTON} onClick={onMermaid}>
            <Workflow size={16} />
          </button>
        </Tooltip>
      )}
    </div>
  );
}

export interface PenSettings {
  color: 'default' | 'red' | 'blue' | 'green' | 'yellow';
  size: PenSize;
  highlighter: boolean;
}

export const PEN_COLORS: PenSettings['color'][] = ['default', 'red', 'blue', 'green', 'yellow'];

export function PenOptions({ pen, onChange }: { pen: PenSettings; onChange(pen: PenSettings): void }) {
  return (
    <div role="group" aria-label="Pen options" className={BAR}>
      {PEN_COLORS.map((color) => (
        <button key={color} type="button" aria-label={`Pen colour: ${color}`} aria-pressed={pen.color === color} className={BUTTON} onClick={() => onChange({ ...pen, color })}>
          <span className="h-3 w-3 rounded-full border border-black/20" style={{ background: textTone(color) }} />
        </button>
      ))}
      {PEN_SIZES.map((size) => (
        <button key={size} type="button" aria-label={`Pen size: ${size}`} aria-pressed={pen.size === size} className={BUTTON} onClick={() => onChange({ ...pen, size })}>
          <span className="rounded-full bg-current" style={{ width: Math.min(16, size + 2), height: Math.min(16, size + 2) }} />
        </button>
      ))}
      <button type="button" aria-label="Highlighter" aria-pressed={pen.highlighter} className={BUTTON} onClick={() => onChange({ ...pen, highlighter: !pen.highlighter })}>
        <Pencil size={16} className="opacity-60" />
      </button>
    </div>
  );
}

export interface ZoomControlsProps {
  zoom: number;
  onFitAll(): void;
  onFitSelection(): void;
  onZoomIn(): void;
  onZoomOut(): void;
  onZoomTo(zoom: number): void;
}

export function ZoomControls({ zoom, onFitAll, onFitSelection, onZoomIn, onZoomOut, onZoomTo }: ZoomControlsProps) {
  const percent = Math.round(zoom * 100);
  return (
    <div role="group" aria-label="Zoom" className={BAR}>
      <Tooltip label="Fit all" shortcut={['⇧', '1']}>
        <button type="button" aria-label="Fit all" className={BUTTON} onClick={onFitAll}>
          <Maximize size={16} />
        </button>
      </Tooltip>
      <button type="button" aria-label="Zoom out" title="Zoom out" className={BUTTON} disabled={zoom <= MIN_ZOOM + 1e-9} onClick={onZoomOut}>
        <Minus size={16} />
      </button>
      <DropdownMenu
        side="top"
        entries={[
          { label: '50%', onSelect: () => onZoomTo(0.5) },
          { label: '100%', onSelect: () => onZoomTo(1) },
          { label: '200%', onSelect: () => onZoomTo(2) },
          { label: 'Fit all', onSelect: onFitAll },
          { label: 'Fit selection', onSelect: onFitSelection },
        ]}
        trigger={
          <button type="button" aria-label="Zoom level" className="h-8 min-w-14 rounded-md px-2 text-sm tabular-nums hover:bg-black/5 dark:hover:bg-white/10">
            {percent}%
          </button>
        }
      />
      <button type="button" aria-label="Zoom in" title="Zoom in" className={BUTTON} disabled={zoom >= MAX_ZOOM - 1e-9} onClick={onZoomIn}>
        <Plus size={16} />
      </button>
    </div>
  );
}
