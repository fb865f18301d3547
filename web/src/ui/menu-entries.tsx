// What a menu holds, shared by the dropdown and the context menu: items (with an icon, a hint on the right and, when
// disabled, the reason why), checkbox items, non-interactive labels, separators and submenus. Each menu kind renders
// the same entries with its own Radix parts.
import type { ComponentType, ReactNode } from 'react';
import * as DropdownPrimitive from '@radix-ui/react-dropdown-menu';
import { Check, ChevronRight } from 'lucide-react';

interface Common {
  /** A stable key when the label is not a string. */
  key?: string;
}

export interface MenuItemEntry extends Common {
  kind?: 'item';
  label: ReactNode;
  icon?: ReactNode;
  /** Shown on the right: a shortcut's keys or a mark such as the current choice. */
  hint?: ReactNode;
  destructive?: boolean;
  disabled?: boolean;
  /** Why the item cannot be used; shown as its title and announced as its description. */
  disabledReason?: string;
  onSelect(): void;
}

export interface MenuCheckboxEntry extends Common {
  kind: 'checkbox';
  label: ReactNode;
  checked: boolean;
  disabled?: boolean;
  disabledReason?: string;
  onCheckedChange(checked: boolean): void;
}

export interface MenuLabelEntry extends Common {
  kind: 'label';
  label: ReactNode;
}

export interface MenuSeparatorEntry extends Common {
  kind: 'separator';
}

export interface MenuSubmenuEntry extends Common {
  kind: 'submenu';
  label: ReactNode;
  icon?: ReactNode;
  disabled?: boolean;
  disabledReason?: string;
  entries: MenuEntry[];
}

export type MenuEntry = MenuItemEntry | MenuCheckboxEntry | MenuLabelEntry | MenuSeparatorEntry | MenuSubmenuEntry;

/** The parts both Radix menus share under the same names. */
export interface MenuParts {
  Item: ComponentType<DropdownPrimitive.DropdownMenuItemProps>;
  CheckboxItem: ComponentType<DropdownPrimitive.DropdownMenuCheckboxItemProps>;
  ItemIndicator: ComponentType<DropdownPrimitive.DropdownMenuItemIndicatorProps>;
  Label: ComponentType<DropdownPrimitive.DropdownMenuLabelProps>;
  Separator: ComponentType<DropdownPrimitive.DropdownMenuSeparatorProps>;
  Sub: ComponentType<DropdownPrimitive.DropdownMenuSubProps>;
  SubTrigger: ComponentType<DropdownPrimitive.DropdownMenuSubTriggerProps>;
  SubContent: ComponentType<DropdownPrimitive.DropdownMenuSubContentProps>;
  Portal: ComponentType<DropdownPrimitive.DropdownMenuPortalProps>;
}

// A long menu scrolls within the room the window leaves it.
export const MENU_CONTENT_CLASS = 'z-50 max-h-[var(--radix-popper-available-height)] min-w-56 overflow-y-auto rounded-lg border border-black/10 bg-white p-1 text-sm shadow-lg dark:border-white/10 dark:bg-neutral-900';
const ITEM_CLASS =
  'flex cursor-pointer select-none items-center gap-2 rounded px-2 py-1.5 outline-none data-[highlighted]:bg-black/5 data-[disabled]:cursor-default data-[disabled]:opacity-50 dark:data-[highlighted]:bg-white/10';

function reasonProps(entry: { disabled?: boolean; disabledReason?: string }) {
  return entry.disabled && entry.disabledReason ? { title: entry.disabledReason } : {};
}

function entryKey(entry: MenuEntry, index: number): string {
  if (entry.key) return entry.key;
  return typeof (entry as { label?: unknown }).label === 'string' ? entry.kind + ':' + (entry as { label: string }).label : String(index);
}

export function MenuEntries({ parts, entries }: { parts: MenuParts; entries: MenuEntry[] }) {
  const P = parts;
  return (
    <>
      {entries.map((entry, index) => {
        const key = entryKey(entry, index);
        switch (entry.kind) {
          case 'separator':
            return <P.Separator key={key} className="my-1 h-px bg-black/10 dark:bg-white/10" />;
          case 'label':
            return (
              <P.Label key={key} className="px-2 py-1 text-xs opacity-60">
                {entry.label}
              </P.Label>
            );
          case 'checkbox':
            return (
              <P.CheckboxItem key={key} className={ITEM_CLASS} checked={entry.checked} disabled={entry.disabled} onCheckedChange={(value) => entry.onCheckedChange(value === true)} {...reasonProps(entry)}>
                <span className="flex w-4 justify-center">
                  <P.ItemIndicator>
                    <Check size={14} />
                  </P.ItemIndicator>
                </span>
                <span className="min-w-0 flex-1 truncate">{entry.label}</span>
              </P.CheckboxItem>
            );
          case 'submenu':
            return (
              <P.Sub key={key}>
                <P.SubTrigger className={ITEM_CLASS} disabled={entry.disabled} {...reasonProps(entry)}>
                  {entry.icon && <span className="flex w-4 justify-center opacity-70">{entry.icon}</span>}
                  <span className="min-w-0 flex-1 truncate">{entry.label}</span>
                  <ChevronRight size={14} className="opacity-60" />
                </P.SubTrigger>
                <P.Portal>
                  <P.SubContent sideOffset={2} className={MENU_CONTENT_CLASS}>
                    <MenuEntries parts={parts} entries={entry.entries} />
                  </P.SubContent>
                </P.Portal>
              </P.Sub>
            );
          default:
            return (
              <P.Item key={key} className={`${ITEM_CLASS} ${entry.destructive ? 'text-red-600 dark:text-red-400' : ''}`} disabled={entry.disabled} onSelect={() => entry.onSelect()} {...reasonProps(entry)}>
                {entry.icon && <span className="flex w-4 justify-center opacity-70">{entry.icon}</span>}
                <span className="min-w-0 flex-1 truncate">{entry.label}</span>
                {entry.hint && <span className="ml-3 text-xs opacity-60">{entry.hint}</span>}
              </P.Item>
            );
        }
      })}
    </>
  );
}
