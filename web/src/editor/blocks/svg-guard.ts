// The check of a rendered diagram's SVG before it is shown: parsed as an SVG document (never through HTML), no
// scripts, foreign content or animation, no event attributes, and nothing that reaches outside the diagram —
// styles read with their comments removed and escapes resolved, every attribute held to the same url() rule, and
// every link to a fragment of the diagram itself.

export type SvgVerdict = { ok: true; svg: SVGSVGElement } | { ok: false; reason: string };

const BANNED_ELEMENTS = new Set(['script', 'foreignobject', 'iframe', 'animate', 'animatemotion', 'animatetransform', 'set']);
const BANNED_NAMES: Record<string, string> = {
  foreignobject: 'foreignObject',
  animatemotion: 'animateMotion',
  animatetransform: 'animateTransform',
};

/** CSS text with comments taken out and escapes ("\75 rl(", "\(") resolved, lower-cased, for matching. */
export function plainCss(css: string): string {
  return css
    .replace(/\/\*[\s\S]*?(\*\/|$)/g, '')
    .replace(/\\([0-9a-fA-F]{1,6})[ \t\n\r\f]?/g, (_match, hex: string) => {
      const code = parseInt(hex, 16);
      return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : '\ufffd';
    })
    .replace(/\\([^\n0-9a-fA-F])/g, '$1')
    .toLowerCase();
}

/** Whether CSS (or an attribute value) points outside the diagram: @import, url() to anything but "#", images. */
export function reachesOutside(text: string): boolean {
  const css = plainCss(text);
  if (css.includes('@import')) return true;
  if (/(^|[^a-z-])(image-set|-webkit-image-set|image|cross-fade|-webkit-cross-fade)\s*\(/.test(css)) return true;
  const urls = css.matchAll(/url\s*\(\s*(['"]?)\s*([^)'"]*)/g);
  for (const match of urls) if (!match[2].trimStart().startsWith('#')) return true;
  return false;
}

export function checkSvg(text: string, owner: Document = document): SvgVerdict {
  let parsed: Document;
  try {
    parsed = new DOMParser().parseFromString(text, 'image/svg+xml');
  } catch (error) {
    return { ok: false, reason: 'parse failed: ' + (error instanceof Error ? error.message : String(error)) };
  }
  if (parsed.getElementsByTagName('parsererror').length > 0) return { ok: false, reason: 'svg is not well-formed' };
  const root = parsed.documentElement;
  if (!root || root.localName.toLowerCase() !== 'svg') return { ok: false, reason: 'not an svg document' };
  for (const element of [root, ...Array.from(root.getElementsByTagName('*'))]) {
    const name = element.localName.toLowerCase();
    if (BANNED_ELEMENTS.has(name)) return { ok: false, reason: `<${BANNED_NAMES[name] ?? name}> element` };
    if (name === 'style' && reachesOutside(element.textContent ?? '')) return { ok: false, reason: '<style> reaches outside the diagram' };
    for (const attr of Array.from(element.attributes)) {
      const attrName = attr.localName.toLowerCase();
      if (attrName.startsWith('on')) return { ok: false, reason: `${attr.name} attribute` };
      if (attrName === 'style' && reachesOutside(attr.value)) return { ok: false, reason: 'style attribute reaches outside the diagram' };
      if (attrName === 'href' && !attr.value.trim().startsWith('#')) return { ok: false, reason: `${attr.name} to ${attr.value.slice(0, 40)}` };
      if (attrName !== 'style' && reachesOutside(attr.value)) return { ok: false, reason: `${attr.name} attribute reaches outside the diagram` };
    }
  }
  // The parsed tree is adopted as nodes; its text never goes through an HTML parser.
  return { ok: true, svg: owner.importNode(root, true) as unknown as SVGSVGElement };
}
