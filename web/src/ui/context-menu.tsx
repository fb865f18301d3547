// The kit's context menu: the entries (see `menu-entries.tsx`) open on a right click, or a long press on touch,
// anywhere on the wrapped element.
import type { ReactNode } from 'react';
import * as ContextPrimitive from '@radix-ui/react-context-menu';
import { MENU_CONTENT_CLASS, MenuEntries, type MenuEntry, type MenuParts } from './menu-entries';

const PARTS: MenuParts = ContextPrimitive;

export interface ContextMenuProps {
  /** One element that receives the right click; it is not replaced, only wrapped. */
  children: ReactNode;
  entries: MenuEntry[];
  onOpenChange?(open: boolean): void;
  disabled?: boolean;
}

export function ContextMenu({ children, entries, onOpenChange, disabled }: ContextMenuProps) {
  return (
    <ContextPrimitive.Root onOpenChange={onOpenChange}>
      <ContextPrimitive.Trigger asChild disabled={disabled}>
        {children}
      </ContextPrimitive.Trigger>
      <ContextPrimitive.Portal>
        <ContextPrimitive.Content collisionPadding={8} className={MENU_CONTENT_CLASS}>
          <MenuEntries parts={PARTS} entries={entries} />
        </ContextPrimitive.Content>
      </ContextPrimitive.Portal>
    </ContextPrimitive.Root>
  );
}
