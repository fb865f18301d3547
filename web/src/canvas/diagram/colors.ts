// CSS colours from diagram styles, mapped onto the canvas palette by hue: greys and near-whites become the
// default colour, dark oranges brown, everything else the nearest named hue.
import type { ColorName } from '../../editor/schema/colors';

interface Rgba {
  r: number;
  g: number;
  b: number;
  a: number;
}

const NAMED: Record<string, string> = {
  black: '#000000',
  white: '#ffffff',
  gray: '#808080',
  grey: '#808080',
  red: '#ff0000',
  orange: '#ffa500',
  yellow: '#ffff00',
  green: '#008000',
  lime: '#00ff00',
  blue: '#0000ff',
  cyan: '#00ffff',
  purple: '#800080',
  pink: '#ffc0cb',
  brown: '#a52a2a',
};

const HUES: [ColorName, number][] = [
  ['red', 4],
  ['orange', 28],
  ['yellow', 48],
  ['green', 130],
  ['blue', 215],
  ['purple', 275],
  ['pink', 330],
];

function parseHex(hex: string): Rgba | null {
  if (!/^[0-9a-f]+$/i.test(hex) || ![3, 4, 6, 8].includes(hex.length)) return null;
  const full = hex.length <= 4 ? [...hex].map((c) => c + c).join('') : hex;
  const byte = (i: number) => parseInt(full.slice(i * 2, i * 2 + 2), 16);
  return { r: byte(0), g: byte(1), b: byte(2), a: full.length === 8 ? byte(3) / 255 : 1 };
}

function parseChannel(text: string, scale: number): number | null {
  const value = parseFloat(text);
  if (!Number.isFinite(value)) return null;
  return text.trim().endsWith('%') ? (value / 100) * scale : value;
}

/** Named colours, #rgb, #rgba, #rrggbb, #rrggbbaa, rgb() and rgba(); "transparent" and "none" are clear. */
export function parseCssColor(css: string): Rgba | null {
  const text = css.trim().toLowerCase();
  if (text === 'transparent' || text === 'none') return { r: 0, g: 0, b: 0, a: 0 };
  if (NAMED[text]) return parseHex(NAMED[text].slice(1));
  if (text.startsWith('#')) return parseHex(text.slice(1));
  const fn = /^rgba?\(([^)]*)\)$/.exec(text);
  if (!fn) return null;
  const parts = fn[1].split(/[\s,/]+/).filter((part) => part !== '');
  if (parts.length !== 3 && parts.length !== 4) return null;
  const [r, g, b] = parts.slice(0, 3).map((part) => parseChannel(part, 255));
  const a = parts.length === 4 ? parseChannel(parts[3], 1) : 1;
  if (r === null || g === null || b === null || a === null) return null;
  return { r, g, b, a };
}

function toHsl({ r, g, b }: Rgba): { h: number; s: number; l: number } {
  const [rn, gn, bn] = [r, g, b].map((v) => Math.min(255, Math.max(0, v)) / 255);
  const max = Math.max(rn, gn, bn);
  const min = Math.min(rn, gn, bn);
  const l = (max + min) / 2;
  if (max === min) return { h: 0, s: 0, l };
  const d = max - min;
  const s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
  let h: number;
  if (max === rn) h = (gn - bn) / d + (gn < bn ? 6 : 0);
  else if (max === gn) h = (bn - rn) / d + 2;
  else h = (rn - gn) / d + 4;
  return { h: h * 60, s, l };
}

function namedHue(h: number, l: number): ColorName {
  if (h >= 12 && h <= 50 && l < 0.38) return 'brown';
  let best: ColorName = 'red';
  let bestDistance = Infinity;
  for (const [name, hue] of HUES) {
    const distance = Math.min(Math.abs(h - hue), 360 - Math.abs(h - hue));
    if (distance < bestDistance) {
      best = name;
      bestDistance = distance;
    }
  }
  return best;
}

/** A stroke or text colour. */
export function toCanvasColor(css: string | null | undefined): ColorName {
  const rgba = css ? parseCssColor(css) : null;
  if (!rgba || rgba.a < 0.1) return 'default';
  const { h, s, l } = toHsl(rgba);
  if (s < 0.12 || l < 0.1 || l > 0.92) return 'default';
  return namedHue(h, l);
}

/** A fill: clear ones are none, pale greys the default, darker greys gray. */
export function toCanvasFill(css: string | null | undefined): ColorName | 'none' {
  const rgba = css ? parseCssColor(css) : null;
  if (!rgba || rgba.a < 0.1) return 'none';
  const { h, s, l } = toHsl(rgba);
  if (s < 0.12) return l >= 0.82 ? 'default' : 'gray';
  if (l > 0.96 || (l >= 0.9 && s < 0.25)) return 'default';
  return namedHue(h, l);
}

/** A stroke width in pixels as one of the canvas widths; absent is the middle one. */
export function toStrokeWidth(px: number | null | undefined): 1 | 2 | 4 {
  if (px === null || px === undefined || !Number.isFinite(px)) return 2;
  return px <= 1.5 ? 1 : px <= 3 ? 2 : 4;
}
