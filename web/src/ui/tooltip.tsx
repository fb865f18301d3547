// The kit's tooltip: a short label for the wrapped control, with the keys of its shortcut when it has one. It opens
// on hover after a short wait and at once on keyboard focus.
import type { ReactNode } from 'react';
import * as TooltipPrimitive from '@radix-ui/react-tooltip';

export interface TooltipProps {
  label: ReactNode;
  /** The shortcut's key caps as the platform shows them, e.g. ["Ctrl", "\\"]. */
  shortcut?: readonly string[];
  side?: 'top' | 'right' | 'bottom' | 'left';
  /** One focusable element; it becomes the tooltip's trigger. */
  children: ReactNode;
}

export const TOOLTIP_DELAY_MS = 500;

export function Tooltip({ label, shortcut, side = 'top', children }: TooltipProps) {
  const keys = shortcut && shortcut.length > 0 ? shortcut : null;
  // Read as one sentence; the caps alone would run into the label.
  const spoken = typeof label === 'string' && keys ? label + ' (' + keys.join('+') + ')' : undefined;
  return (
    <TooltipPrimitive.Provider delayDuration={TOOLTIP_DELAY_MS}>
      <TooltipPrimitive.Root>
        <TooltipPrimitive.Trigger asChild>{children}</TooltipPrimitive.Trigger>
        <TooltipPrimitive.Portal>
          <TooltipPrimitive.Content
            side={side}
            aria-label={spoken}
            sideOffset={6}
            collisionPadding={8}
            className="z-50 flex items-center gap-2 rounded-md bg-neutral-900 px-2 py-1 text-xs text-white shadow-md dark:bg-neutral-100 dark:text-neutral-900"
          >
            <span>{label}</span>
            {keys && (
              <span className="flex gap-0.5 opacity-70">
                {keys.map((cap) => (
                  <kbd key={cap} className="font-sans">
                    {cap}
                  </kbd>
                ))}
              </span>
            )}
          </TooltipPrimitive.Content>
        </TooltipPrimitive.Portal>
      </TooltipPrimitive.Root>
    </TooltipPrimitive.Provider>
  );
}
