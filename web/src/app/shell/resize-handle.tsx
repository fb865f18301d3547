// A vertical separator that resizes its panel by pointer drag (captured) and by the arrow keys.
import { useRef } from 'react';
import { clampWidth, stepWidth, type WidthRange } from '../../navigation/shell-state/widths';

export interface ResizeHandleProps {
  label: string;
  range: WidthRange;
  width: number;
  /** +1 when dragging right widens the panel (a left panel), -1 for a right panel. */
  grow: 1 | -1;
  onResize(width: number): void;
  onResizing?(active: boolean): void;
  className?: string;
}

export function ResizeHandle({ label, range, width, grow, onResize, onResizing, className = '' }: ResizeHandleProps) {
  const start = useRef<{ x: number; width: number } | null>(null);
  return (
    <div
      role="separator"
      aria-orientation="vertical"
      aria-label={label}
      aria-valuemin={range.min}
      aria-valuemax={range.max}
      aria-valuenow={width}
      tabIndex={0}
      className={`absolute top-0 z-10 h-full w-1.5 cursor-col-resize hover:bg-black/10 focus-visible:bg-blue-500/40 ${className}`}
      onPointerDown={(event) => {
        if (event.button !== 0) return;
        event.currentTarget.setPointerCapture(event.pointerId);
        start.current = { x: event.clientX, width };
        onResizing?.(true);
      }}
      onPointerMove={(event) => {
        if (!start.current) return;
        onResize(clampWidth(start.current.width + grow * (event.clientX - start.current.x), range));
      }}
      onPointerUp={() => {
        start.current = null;
        onResizing?.(false);
      }}
      onPointerCancel={() => {
        start.current = null;
        onResizing?.(false);
      }}
      onKeyDown={(event) => {
        if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
        event.preventDefault();
        const right = event.key === 'ArrowRight' ? 1 : -1;
        onResize(stepWidth(width, (right * grow) as 1 | -1, event.shiftKey, range));
      }}
    />
  );
}
