// The icon set's icons by stored name, loaded on first use and drawn as SVG.

import type { IconShapes } from './icon-set-data';

let shapes: Promise<ReadonlyMap<string, IconShapes>> | null = null;

/** The whole set, loaded once. */
export function loadIconSet(): Promise<ReadonlyMap<string, IconShapes>> {
  shapes ??= import('./icon-set-data').then((module) => module.ICON_SHAPES);
  return shapes;
}


/** The shapes of an icon; null for a name the set does not have. */
export async function loadIconShapes(name: string): Promise<IconShapes | null> {
  return (await loadIconSet()).get(name) ?? null;
}

/** The text colours of the palette, for icons drawn in a colour. */
export const ICON_COLORS: Record<string, string> = {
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

const SVG = 'http://www.w3.org/2000/svg';

export function iconSvg(owner: Document, shapes: IconShapes, size: number, color?: string): SVGSVGElement {
  const svg = owner.createElementNS(SVG, 'svg');
  const attrs: Record<string, string> = {
    width: String(size),
    height: String(size),
    viewBox: '0 0 24 24',
    fill: 'none',
    stroke: (color && (ICON_COLORS[color] ?? (/^#[0-9a-f]{6}$/.test(color) ? color : undefined))) || 'currentColor',
    'stroke-width': '2',
    'stroke-linecap': 'round',
    'stroke-linejoin': 'round',
    'aria-hidden': 'true',
  };
  for (const [name, value] of Object.entries(attrs)) svg.setAttribute(name, value);
  for (const [tag, shapeAttrs] of shapes) {
    const shape = owner.createElementNS(SVG, tag);
    for (const [name, value] of Object.entries(shapeAttrs)) if (name !== 'key') shape.setAttribute(name, String(value));
    svg.appendChild(shape);
  }
  return svg;
}
