// The window's key dispatcher for the workspace screens: the palette hears its chord before anything else (so a
// field or the editor cannot swallow it), the other shortcuts after the focused element had its chance.
import { chordText, matches, pinDigit } from './chord';
import type { ResolvedBindings } from './bindings';
import type { ShortcutId } from './shortcut-table';

/** The shortcuts that run an action, in the order a press is tried against them. */
export const ACTION_SHORTCUTS = ['new-page', 'journal', 'toggle-sidebar', 'full-width', 'cycle-theme', 'move-to', 'page-canvas'] as const;
export type ActionShortcut = (typeof ACTION_SHORTCUTS)[number];

export interface KeyHost {
  apple: boolean;
  bindings(): ResolvedBindings;
  /** Keys being recorded, or a dialog that must not be disturbed. */
  quiet(): boolean;
}

export interface PaletteKeyHost extends KeyHost {
  togglePalette(): void;
}

export interface ShortcutHost extends KeyHost {
  mobile(): boolean;
  /** Opens the pinned tab of the digit unless it is open already; false when there is no such tab. */
  openPinTab(digit: number): boolean;
  /** Runs the action; whether it acted (then the press is taken from the page). */
  run(id: ActionShortcut): boolean;
}

const isContentEditable = (target: EventTarget | null): target is HTMLElement =>
  target instanceof HTMLElement && (target.isContentEditable || target.closest('[contenteditable]:not([contenteditable="false"])') !== null);

export const isEditableTarget = (target: EventTarget | null): boolean =>
  isContentEditable(target) || target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement;

const ignored = (event: KeyboardEvent, host: KeyHost) => event.defaultPrevented || event.isComposing || host.quiet();

/** The palette's chord, heard in the capture phase. */
export function onPaletteKey(event: KeyboardEvent, host: PaletteKeyHost): void {
  if (ignored(event, host)) return;
  const palette = host.bindings().palette.effective;
  if (!palette || !matches(palette, event, host.apple)) return;
  if (!palette.mod && isEditableTarget(event.target)) return;
  // With text selected in the editor, Mod+K is its link key.
  const selection = event.target instanceof Node ? event.target.ownerDocument?.getSelection() : null;
  if (chordText(palette) === 'Mod+KeyK' && isContentEditable(event.target) && selection && !selection.isCollapsed) return;
  event.preventDefault();
  event.stopPropagation();
  host.togglePalette();
}

/** The other shortcuts, heard in the bubble phase. */
export function onShortcutKey(event: KeyboardEvent, host: ShortcutHost): void {
  if (ignored(event, host)) return;
  const bindings = host.bindings();
  const pins = bindings['pin-tabs'].effective;
  const digit = pins ? pinDigit(event, pins, host.apple) : null;
  if (digit !== null) {
    if (!host.mobile() && host.openPinTab(digit)) event.preventDefault();
    return;
  }
  const id = ACTION_SHORTCUTS.find((candidate: ShortcutId) => {
    const value = bindings[candidate].effective;
    return value !== null && matches(value, event, host.apple);
  });
  if (!id) return;
  // A chord without Mod is typing while a field has the focus.
  if (!bindings[id].effective?.mod && isEditableTarget(event.target)) return;
  if (host.run(id)) event.preventDefault();
}
