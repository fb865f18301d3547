// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { checkSvg, plainCss } from './svg-guard';

const svg = (body: string, attrs = '') => `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"${attrs}>${body}</svg>`;

describe('the SVG check', () => {
  it.each([
    ['an onclick attribute', svg('<rect onclick="alert(1)"/>'), 'onclick attribute'],
    ['a script', svg('<script>alert(1)</script>'), '<script> element'],
    ['a script in another prefix', '<SVG:svg xmlns:SVG="http://www.w3.org/2000/svg"><SVG:script>alert(1)</SVG:script></SVG:svg>', '<script> element'],
    ['foreign content', svg('<foreignObject><div xmlns="http://www.w3.org/1999/xhtml">x</div></foreignObject>'), '<foreignObject> element'],
    ['an animation', svg('<set attributeName="href" to="https://x"/>'), '<set> element'],
    ['@import', svg('<style>@import "https://x/a.css";</style>'), '<style> reaches outside the diagram'],
    ['a style url outside', svg('<style>a { fill: url( "https://x/a.svg#b") }</style>'), '<style> reaches outside the diagram'],
    ['an escaped url', svg('<style>a { background: \\75 rl(https://x) }</style>'), '<style> reaches outside the diagram'],
    ['a url split by a comment', svg('<style>a { background: u/**/rl(https://x) }</style>'), '<style> reaches outside the diagram'],
    ['image-set', svg('<style>a { background: image-set("https://x" 1x) }</style>'), '<style> reaches outside the diagram'],
    ['cross-fade in a style attribute', svg('<rect style="background: cross-fade(url(#a), url(#b))"/>'), 'style attribute reaches outside the diagram'],
    ['a link outside', svg('<a href="https://x"><text>x</text></a>'), 'href to https://x'],
    ['an xlink outside', svg('<use xlink:href="https://x/sprite.svg#a"/>'), 'xlink:href to https://x/sprite.svg#a'],
    ['a fill url outside', svg('<rect fill="url(https://x#a)"/>'), 'fill attribute reaches outside the diagram'],
    ['a mask url outside', svg('<rect mask="url(\'https://x#m\')"/>'), 'mask attribute reaches outside the diagram'],
    ['an HTML document', '<html><body>x</body></html>', 'not an svg document'],
    ['broken markup', '<svg xmlns="http://www.w3.org/2000/svg"><g></svg>', 'svg is not well-formed'],
  ])('refuses %s', (_name, text, reason) => {
    expect(checkSvg(text)).toEqual({ ok: false, reason });
  });

  it.each([
    ['a link inside', svg('<defs><path id="a"/></defs><use href="#a"/><use xlink:href=" #a"/>')],
    ['a marker url', svg('<style>path { marker-end: url(#m) }</style><path marker-end="url(#m)" style="fill: url( \'#g\')"/>')],
  ])('shows %s, as nodes of this document', (_name, text) => {
    const verdict = checkSvg(text);
    expect(verdict.ok).toBe(true);
    if (verdict.ok) expect(verdict.svg.ownerDocument).toBe(document);
  });

  it('reads CSS without comments and with escapes resolved', () => {
    expect(plainCss('U/* x */\\52 L(a) \\"')).toBe('url(a) "');
  });
});
