// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { equationError, loadKatex, renderLatex } from './equations';

// KaTeX refuses documents in quirks mode; the app's pages are standards mode.
Object.defineProperty(document, 'compatMode', { value: 'CSS1Compat', configurable: true });

describe('equation rendering', () => {
  it.each([
    ['\\href', '\\href{https://example.com}{x}'],
    ['\\url', '\\url{https://example.com}'],
    ['\\includegraphics', '\\includegraphics[height=1em]{https://example.com/a.png}'],
    ['\\htmlClass', '\\htmlClass{evil}{x}'],
    ['\\htmlId', '\\htmlId{evil}{x}'],
    ['\\htmlStyle', '\\htmlStyle{background:url(https://example.com)}{x}'],
    ['\\htmlData', '\\htmlData{foo=evil}{x}'],
  ])('%s gives no link, picture or attribute', async (_command, latex) => {
    const katex = await loadKatex();
    const element = document.createElement('div');
    const error = renderLatex(katex, latex, element, true);
    // Drawn (as the command's text), or refused; never with what the command asks for.
    expect(error === null ? element.querySelector('.katex') : error).not.toBeNull();
    expect(element.querySelector('a, img')).toBeNull();
    // The source stays readable as text (the MathML annotation), but no attribute carries it.
    const attributes = [...element.querySelectorAll('*')].flatMap((node) => [...node.attributes].map((attr) => `${attr.name}=${attr.value}`));
    expect(attributes.filter((attr) => /evil|href|src=|url\(|data-foo/.test(attr))).toEqual([]);
  });

  it('renders a formula, and tells a refused source without the parser prefix', async () => {
    const katex = await loadKatex();
    const element = document.createElement('div');
    expect(renderLatex(katex, 'x^2 + y^2 = z^2', element, false)).toBeNull();
    expect(element.querySelector('.katex math')).not.toBeNull();
    const error = renderLatex(katex, '\\frac{1}', element, true);
    expect(error).toMatch(/^Expected '\}'|^Unexpected end of input/);
    expect(error).not.toMatch(/^KaTeX/);
    expect(element.childNodes).toHaveLength(0);
  });

  it('takes off only a leading parse-error prefix', () => {
    expect(equationError(new Error('KaTeX parse error:   Undefined control sequence'))).toBe('Undefined control sequence');
    expect(equationError(new Error('Something else: KaTeX parse error:'))).toBe('Something else: KaTeX parse error:');
  });
});
