// The page's view mode switch: the same document as a page or as a canvas.
import { FileText, Shapes } from 'lucide-react';
import { Tooltip } from '../ui/tooltip';

export type ViewMode = 'page' | 'canvas';

export interface ModeSwitchProps {
  mode: ViewMode;
  onMode(mode: ViewMode): void;
  /** The keys of the page-canvas shortcut, as key caps. */
  shortcut?: readonly string[];
}

const BUTTON = 'flex items-center gap-1 rounded px-2 py-1 text-sm opacity-70 hover:bg-black/5 hover:opacity-100 aria-pressed:bg-black/10 aria-pressed:opacity-100 dark:hover:bg-white/10 dark:aria-pressed:bg-white/15';

export function ModeSwitch({ mode, onMode, shortcut }: ModeSwitchProps) {
  const keys = shortcut && shortcut.length > 0 ? ` (${shortcut.join('+')})` : '';
  return (
    <div role="group" aria-label="View mode" className="flex items-center gap-0.5 rounded-md border border-black/10 p-0.5 dark:border-white/10">
      {(['page', 'canvas'] as const).map((value) => {
        const label = value === 'page' ? 'Page' : 'Canvas';
        return (
          <Tooltip key={value} label={label + keys}>
            <button type="button" aria-pressed={mode === value} className={BUTTON} onClick={() => onMode(value)}>
              {value === 'page' ? <FileText size={14} /> : <Shapes size={14} />}
              {label}
            </button>
          </Tooltip>
        );
      })}
    </div>
  );
}
