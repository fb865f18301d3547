// The palette's tones on the board: a text tone for strokes and text, a background tone for fills.
import type { ColorName } from '../editor/schema/colors';
import { ICON_COLORS } from '../ui/icon-set';

const TEXT: Record<string, string> = { ...ICON_COLORS, default: 'currentColor' };

const BACKGROUND: Record<ColorName, string> = {
  default: 'var(--canvas-card, #ffffff)',
  gray: '#f1f1ef',
  brown: '#f4eeee',
  orange: '#fbecdd',
  yellow: '#fbf3db',
  green: '#edf3ec',
  blue: '#e7f3f8',
  purple: '#f6f3f9',
  pink: '#faf1f5',
  red: '#fdebec',
};

export const textTone = (color: ColorName): string => TEXT[color];
export const backgroundTone = (color: ColorName): string => BACKGROUND[color];
