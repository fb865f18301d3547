// The palette's tones on the board: a text tone for strokes and text, a background tone for fills.
import type { ColorName } from '../editor/schema/colors';

const TEXT: Record<ColorName, string> = {
  default: 'currentColor',
  gray: '#787774',
  brown: '#9f6b53',
  orange: '#d9730d',
  yellow: '#cb912f',
  green: '#448361',
  blue: '#337ea9',
  purple: '#9065b0',
  pink: '#c14c8a',
  red: '#d44c47',
};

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
