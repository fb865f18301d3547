// Whether the command palette is open: one value for the whole application, closed at start.
import { createValueStore } from '../../navigation/shell-state/value-store';
import type { KeyChordEvent } from '../sidebar/shortcut-keys';

export const paletteOpen = createValueStore(false);

export const setPaletteOpen = (open: boolean) => paletteOpen.set(open);
export const togglePalette = () => paletteOpen.set(!paletteOpen.get());

export interface PaletteKeyEvent extends KeyChordEvent {
  target: EventTarget | null;
}

/**
 * Mod+K, Mod being Command on Apple systems and Control elsewhere. Inside text being edited with a selection the
 * editor keeps the key for its link.
 */
export function isPaletteKey(event: PaletteKeyEvent, apple: boolean, selectionEmpty: boolean): boolean {
  if (event.code !== 'KeyK' || event.isComposing || event.altKey || event.shiftKey) return false;
  const [mod, other] = apple ? [event.metaKey, event.ctrlKey] : [event.ctrlKey, event.metaKey];
  if (!mod || other) return false;
  const editable = event.target instanceof HTMLElement && event.target.isContentEditable;
  return !(editable && !selectionEmpty);
}
