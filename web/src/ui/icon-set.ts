// The icon set's icons by stored name, each loaded on first use as its own small module and drawn as SVG.

import { dynamicIconImports } from 'lucide-react/dynamic';

type IconNode = [tag: string, attrs: Record<string, string | number>][];
type IconModule = { __iconData?: { node: IconNode } };

const loaded = new Map<string, Promise<IconNode | null>>();

export function isIconName(name: string): boolean {
  return Object.prototype.hasOwnProperty.call(dynamicIconImports, name);
}

/** Every name of the set, in the set's order. */
export function iconNames(): string[] {
  return Object.keys(dynamicIconImports);
}

/** The shapes of an icon; null for a name the set does not have. */
export function loadIconShapes(name: string): Promise<IconNode | null> {
  let shapes = loaded.get(name);
  if (!shapes) {
    const load = isIconName(name) ? (dynamicIconImports as Record<string, () => Promise<unknown>>)[name] : null;
    shapes = load
      ? load().then(
          (module) => (module as IconModule).__iconData?.node ?? null,
          () => null,
        )
      : Promise.resolve(null);
    loaded.set(name, shapes);
  }
  return shapes;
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

export function iconSvg(owner: Document, shapes: IconNode, size: number, color?: string): SVGSVGElement {
  const svg = owner.createElementNS(SVG, 'svg');
  const attrs: Record<string, string> = {
    width: String(size),
    height: String(size),
    viewBox: '0 0 24 24',
    fill: 'none',
    stroke: (color && ICON_COLORS[color]) || 'currentColor',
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
