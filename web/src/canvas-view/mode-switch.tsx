// The page's view mode switch: the same document as a page or as a canvas, with the first-use hint about canvas
// mode anchored to it.
import { FileText, Shapes } from 'lucide-react';
import { useEffect, useState } from 'react';
import { Popover, PopoverAnchor, PopoverContent } from '../ui/popover';
import { Tooltip } from '../ui/tooltip';

export type ViewMode = 'page' | 'canvas';

/** The hint's key in the person's user document. */
export const CANVAS_HINT = 'canvasMode';
export const HINTS_OFF_KEY = 'qb:hints-off';
export const CANVAS_HINT_DELAY_MS = 600;

export interface CanvasHintConditions {
  mode: ViewMode;
  mobile: boolean;
  /** The device has a pointer that hovers. */
  hover: boolean;
  hintsOff: boolean;
  seen: boolean;
  journal: boolean;
  dialogOpen: boolean;
}

/** Whether the canvas mode hint may open over a page. */
export function canvasHintShows(c: CanvasHintConditions): boolean {
  return c.mode === 'page' && !c.mobile && c.hover && !c.hintsOff && !c.seen && !c.journal && !c.dialogOpen;
}

const NARROW = '(max-width: 767px)';
const matches = (query: string): boolean => typeof matchMedia === 'function' && matchMedia(query).matches;

function hintsSwitchedOff(): boolean {
  try {
    return localStorage.getItem(HINTS_OFF_KEY) === '1';
  } catch {
    return false;
  }
}

export interface CanvasHintInput {
  /** The page shown: each page shown in page mode starts the wait anew. */
  pageId: string;
  mode: ViewMode;
  journal: boolean;
  seen: boolean;
  markSeen(): void;
}

/** Whether the canvas mode hint shows now, and the way to mark it seen. */
export function useCanvasHint({ pageId, mode, journal, seen, markSeen }: CanvasHintInput): { hint: boolean; hintSeen(): void } {
  const [open, setOpen] = useState(false);
  useEffect(() => {
    setOpen(false);
    if (mode !== 'page' || seen || journal) return;
    // The rest is read when the wait ends: a dialog opened meanwhile keeps the hint away.
    const timer = setTimeout(() => {
      const conditions: CanvasHintConditions = {
        mode,
        mobile: matches(NARROW),
        hover: matches('(hover: hover)'),
        hintsOff: hintsSwitchedOff(),
        seen,
        journal,
        dialogOpen: document.querySelector('[role="dialog"], [role="alertdialog"]') !== null,
      };
      if (canvasHintShows(conditions)) setOpen(true);
    }, CANVAS_HINT_DELAY_MS);
    return () => clearTimeout(timer);
  }, [pageId, mode, journal, seen]);
  // Switching to canvas by any means, the shortcut too, answers the hint.
  useEffect(() => {
    if (open && mode === 'canvas') markSeen();
  }, [open, mode, markSeen]);
  const hintSeen = () => {
    setOpen(false);
    markSeen();
  };
  return { hint: open && mode === 'page' && !seen, hintSeen };
}

export interface ModeSwitchProps {
  mode: ViewMode;
  onMode(mode: ViewMode): void;
  /** The keys of the page-canvas shortcut, as key caps. */
  shortcut?: readonly string[];
  /** The canvas mode hint is showing; `onHintSeen` marks it seen. */
  hint?: boolean;
  onHintSeen?(): void;
}

const BUTTON = 'flex items-center gap-1 rounded px-2 py-1 text-sm opacity-70 hover:bg-black/5 hover:opacity-100 aria-pressed:bg-black/10 aria-pressed:opacity-100 dark:hover:bg-white/10 dark:aria-pressed:bg-white/15';

export function ModeSwitch({ mode, onMode, shortcut, hint = false, onHintSeen }: ModeSwitchProps) {
  const keys = shortcut && shortcut.length > 0 ? ` (${shortcut.join('+')})` : '';
  const choose = (value: ViewMode) => {
    if (hint) onHintSeen?.();
    onMode(value);
  };
  return (
    <Popover open={hint} onOpenChange={(open) => !open && onHintSeen?.()}>
      <PopoverAnchor asChild>
        <div role="group" aria-label="View mode" className="flex items-center gap-0.5 rounded-md border border-black/10 p-0.5 dark:border-white/10">
          {(['page', 'canvas'] as const).map((value) => {
            const label = value === 'page' ? 'Page' : 'Canvas';
            return (
              <Tooltip key={value} label={label + keys}>
                <button type="button" aria-pressed={mode === value} className={BUTTON} onClick={() => choose(value)}>
                  {value === 'page' ? <FileText size={14} /> : <Shapes size={14} />}
                  {label}
                </button>
              </Tooltip>
            );
          })}
        </div>
      </PopoverAnchor>
      <PopoverContent align="end" aria-label="Canvas mode" className="w-72" onOpenAutoFocus={(event) => event.preventDefault()}>
        <p className="font-semibold">Canvas mode</p>
        <p className="mt-1 opacity-80">See this page as an infinite canvas with notes, shapes and drawings.</p>
        <div className="mt-3 flex items-center justify-between">
          {shortcut && shortcut.length > 0 ? (
            <span className="flex gap-0.5 text-xs opacity-70">
              {shortcut.map((cap) => (
                <kbd key={cap} className="rounded border border-black/15 px-1 font-sans dark:border-white/20">
                  {cap}
                </kbd>
              ))}
            </span>
          ) : (
            <span />
          )}
          <button type="button" className="rounded-md bg-neutral-900 px-2 py-1 text-xs text-white dark:bg-neutral-100 dark:text-neutral-900" onClick={() => onHintSeen?.()}>
            Got it
          </button>
        </div>
      </PopoverContent>
    </Popover>
  );
}
