// How visible the sidebar's labels are while its frame animates between the rail and the full width: hidden for
// the first 70 % of the way out, then fading in over the last 30 %, so text never squeezes into a narrow frame.
import { RAIL_WIDTH } from '../../navigation/shell-state/widths';

/** The custom property the labels read their opacity from; the frame sets it, unset reads as 1. */
export const LABEL_OPACITY_VAR = '--nv-label-opacity';

/** The class of every fading label. It sets the opacity, so a label dimmed as well dims an inner element. */
export const LABEL_FADE = 'opacity-[var(--nv-label-opacity,1)]';

/** Opacity for the frame's current animated width `width` and its full width `full`. */
export function labelOpacity(width: number, full: number): number {
  // A full width at the rail (or below) would divide by zero or less; max(1, …) keeps the ratio finite.
  const progress = (width - RAIL_WIDTH) / Math.max(1, full - RAIL_WIDTH);
  return Math.min(1, Math.max(0, (progress - 0.7) / 0.3));
}
