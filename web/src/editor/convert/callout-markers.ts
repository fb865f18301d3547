// Callouts travel as block quotes whose first line is "[!MARKER]" or "[!NOTE|colour"]", then the icon.

import { isColorName, type ColorName } from '../schema';

const MARKER_OF_COLOR: Partial<Record<ColorName, string>> = {
  blue: 'NOTE',
  green: 'TIP',
  yellow: 'WARNING',
  red: 'CAUTION',
  purple: 'IMPORTANT',
};

const COLOR_OF_MARKER: Record<string, ColorName> = {
  NOTE: 'blue',
  INFO: 'blue',
  TIP: 'green',
  SUCCESS: 'green',
  WARNING: 'yellow',
  CAUTION: 'red',
  DANGER: 'red',
  IMPORTANT: 'purple',
};

const ICON_OF_MARKER: Record<string, string> = { WARNING: '⚠️', CAUTION: '🚨', IMPORTANT: '❗' };

export function calloutMarker(color: string): string {
  const marker = MARKER_OF_COLOR[color as ColorName];
  if (marker) return `[!${marker}]`;
  return `[!NOTE|${isColorName(color) ? color : 'blue'}]`;
}

export const CALLOUT_MARKER = /^\[!([A-Za-z]+)(?:\|([A-Za-z]*))?\]/;

export function calloutColor(marker: string, color: string | undefined): ColorName {
  if (color !== undefined && isColorName(color)) return color;
  return COLOR_OF_MARKER[marker.toUpperCase()] ?? 'blue';
}

export function defaultCalloutIcon(marker: string): string {
  return ICON_OF_MARKER[marker.toUpperCase()] ?? '💡';
}

// One emoji: a pictograph or keycap with its variation selectors, skin tones and joined parts, or a flag.
const EMOJI =
  /^(?:[\u{1F1E6}-\u{1F1FF}]{2}|[#*0-9]\uFE0F?\u20E3|\p{Extended_Pictographic}\uFE0F?(?:\p{Emoji_Modifier})?(?:\u200D\p{Extended_Pictographic}\uFE0F?(?:\p{Emoji_Modifier})?)*)/u;

/** The emoji that the text starts with, or null. */
export function leadingEmoji(text: string): string | null {
  const match = EMOJI.exec(text);
  return match ? match[0] : null;
}
