// Whether the command palette is open: one value for the whole application, closed at start.
import { createValueStore } from '../../navigation/shell-state/value-store';

export const paletteOpen = createValueStore(false);

export const setPaletteOpen = (open: boolean) => paletteOpen.set(open);
export const togglePalette = () => paletteOpen.set(!paletteOpen.get());
