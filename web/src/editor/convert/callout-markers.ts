// Callouts travel as block quotes whose first line is "[!MARKER]" or "[!NOTE|colour"]", then the icon.

import { DEFAULT_CALLOUT_ICON, isColorName, type ColorName } from '../schema';

export { leadingEmoji } from '../schema';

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
  return ICON_OF_MARKER[marker.toUpperCase()] ?? DEFAULT_CALLOUT_ICON;
}
