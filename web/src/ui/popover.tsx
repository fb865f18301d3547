// The kit's popover: a trigger and a floating panel next to it that closes on Escape or a click outside.
import type { ComponentPropsWithoutRef } from 'react';
import * as PopoverPrimitive from '@radix-ui/react-popover';

export const Popover = PopoverPrimitive.Root;
export const PopoverTrigger = PopoverPrimitive.Trigger;
export const PopoverAnchor = PopoverPrimitive.Anchor;
export const PopoverClose = PopoverPrimitive.Close;

export function PopoverContent({ className = '', sideOffset = 4, align = 'start', ...rest }: ComponentPropsWithoutRef<typeof PopoverPrimitive.Content>) {
  return (
    <PopoverPrimitive.Portal>
      <PopoverPrimitive.Content
        sideOffset={sideOffset}
        align={align}
        collisionPadding={8}
        className={`z-50 rounded-lg border border-black/10 bg-white p-3 text-sm shadow-lg outline-none dark:border-white/10 dark:bg-neutral-900 ${className}`}
        {...rest}
      />
    </PopoverPrimitive.Portal>
  );
}
