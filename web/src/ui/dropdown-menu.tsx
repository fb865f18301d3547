// The kit's dropdown menu: a trigger and the entries it opens (see `menu-entries.tsx`).
import type { ReactNode } from 'react';
import * as DropdownPrimitive from '@radix-ui/react-dropdown-menu';
import { MENU_CONTENT_CLASS, MenuEntries, type MenuEntry, type MenuParts } from './menu-entries';

const PARTS: MenuParts = DropdownPrimitive;

export interface DropdownMenuProps {
  /** One focusable element (usually a button); it becomes the trigger. */
  trigger: ReactNode;
  entries: MenuEntry[];
  open?: boolean;
  onOpenChange?(open: boolean): void;
  align?: 'start' | 'center' | 'end';
  side?: 'top' | 'right' | 'bottom' | 'left';
  /** Content drawn above the entries, e.g. who is signed in. */
  header?: ReactNode;
  /** Where the focus goes when the menu closes, in place of its trigger. */
  onCloseFocus?: () => void;
}

export function DropdownMenu({ trigger, entries, open, onOpenChange, align = 'start', side = 'bottom', header, onCloseFocus }: DropdownMenuProps) {
  return (
    <DropdownPrimitive.Root open={open} onOpenChange={onOpenChange}>
      <DropdownPrimitive.Trigger asChild>{trigger}</DropdownPrimitive.Trigger>
      <DropdownPrimitive.Portal>
        <DropdownPrimitive.Content align={align} side={side} sideOffset={4} collisionPadding={8}
          className={MENU_CONTENT_CLASS}
          onCloseAutoFocus={
            onCloseFocus &&
            ((event) => {
              event.preventDefault();
              onCloseFocus();
            })
          }
        >
          {header}
          <MenuEntries parts={PARTS} entries={entries} />
        </DropdownPrimitive.Content>
      </DropdownPrimitive.Portal>
    </DropdownPrimitive.Root>
  );
}
