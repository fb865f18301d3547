// What screens reach of the shell: the sidebar, the renaming, moving and encrypting state and the assistant pane.
import { createContext, useContext } from 'react';
import type { SidebarController } from './sidebar-controller';
import type { ValueStore } from './value-store';

export interface BlockContext {
  [key: string]: unknown;
}

export interface AiSelection extends BlockContext {
  requestId: number;
  startFresh: boolean;
}

export interface AiPane {
  open: ValueStore<boolean>;
  selection: ValueStore<AiSelection | null>;
  openWithBlocks(context: BlockContext): void;
  openPane(): void;
  clearSelection(): void;
  toggle(): void;
  close(): void;
}

export interface ShellValue {
  isMobile: boolean;
  sidebar: SidebarController;
  toggleSidebar(): void;
  renaming: ValueStore<string | null>;
  moving: ValueStore<string | null>;
  /** The node whose encryption was asked for from a notice; the shell opens its dialog. */
  encrypting?: ValueStore<string | null>;
  aiPane: AiPane;
}

export const ShellContext = createContext<ShellValue | null>(null);

export function useShell(): ShellValue {
  const value = useContext(ShellContext);
  if (!value) throw new Error('useShell must be used within the AppShell');
  return value;
}
