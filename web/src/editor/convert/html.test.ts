import type { Node as PMNode } from '@tiptap/pm/model';
import { describe, expect, it, vi } from 'vitest';
import * as n from '../schema/test-notation';
import { htmlToBlocks } from './index';

const { a, b, br, c, doc, fg, hl, i, p, s, shape, u } = n;
const blocksOf = (page: PMNode) => (shape(page) as { content: { content: unknown[] }[] }).content.flatMap((group) => group.content);

describe('HTML to blocks', () => {
  const cases: [string, string, PMNode][] = [
    ['an empty fragment gives one empty paragraph', '', doc(p())],
    ['paragraphs and headings keep their text', '<h2>Title</h2><p>Body <b>bold</b> <i>it</i> <del>gone</del> <code>x</code></p>', doc(n.h(2, 'Title'), p('Body ', b('bold'), ' ', i('it'), ' ', s('gone'), ' ', c('x')))],
    ['a level 6 heading becomes level 4', '<h6>deep</h6>', doc(n.h(4, 'deep'))],
    ['lists keep their kinds and nesting', '<ul><li>a<ul><li>b</li></ul></li></ul><ol start="3"><li>c</li></ol>', doc(n.li('a', n.kids(n.li('b'))), n.ol(3, 'c'))],
    ['a list placed directly in a list moves into the item before it', '<ul><li>a</li><ul><li>b</li></ul></ul>', doc(n.li('a', n.kids(n.li('b'))))],
    ['a task item with a checkbox input becomes a checklist item', '<ul><li><input type="checkbox" checked> done</li></ul>', doc(n.todo(true, 'done'))],
    ['u, ins, mark and coloured spans give their marks', '<p><u>a</u><ins>b</ins><mark>c</mark><mark data-highlight-color="green">d</mark><span data-text-color="red">e</span><span data-color="nope">f</span></p>', doc(p(u('ab'), hl('yellow', 'c'), hl('green', 'd'), fg('red', 'e'), 'f'))],
    ['a line break stays a line break', '<p>a<br>b</p>', doc(p('a', br(), 'b'))],
    ['a block quote becomes a quote', '<blockquote><p>said</p></blockquote>', doc(n.quote('said'))],
    ['a rule becomes a divider', '<p>a</p><hr><p>b</p>', doc(p('a'), n.hr(), p('b'))],
    ['details become a toggle with its body as children', '<details><summary>Fold <b>x</b></summary><p>inside</p></details>', doc(n.toggle('Fold ', b('x'), n.kids(p('inside'))))],
    ['pre keeps a language from its class and loses one trailing newline', '<pre class="language-ts"><code>let a;\n\n</code></pre>', doc(n.code('ts', 'let a;\n'))],
    ['pre takes the language of its code element', '<pre><code class="lang-rust">fn</code></pre>', doc(n.code('rust', 'fn'))],
    ['pre takes the language of its parent', '<div class="highlight-source-python"><pre>x = 1</pre></div>', doc(n.code('python', 'x = 1'))],
    ['an image becomes an image block', '<p>before</p><img src="https://e.com/a.png" alt="A">', doc(p('before'), n.img({ src: 'https://e.com/a.png', alt: 'A' }))],
    ['a figure with a caption gives the caption as the image title', '<figure><img src="https://e.com/a.png" alt="A"><figcaption>Cap</figcaption></figure>', doc(n.img({ src: 'https://e.com/a.png', alt: 'A', caption: 'Cap' }))],
    ['a link holding only an image becomes the image', '<a href="https://e.com"><img src="https://e.com/a.png" alt="A"></a>', doc(n.img({ src: 'https://e.com/a.png', alt: 'A' }))],
    ['a link keeps an allowed address', '<p><a href="mailto:a@e.com">mail</a> <a href="/rel">rel</a></p>', doc(p(a('mailto:a@e.com', 'mail'), ' ', a('/rel', 'rel')))],
  ];
  it.each(cases)('%s', (_name, html, expected) => {
    expect(blocksOf(htmlToBlocks(html))).toEqual(blocksOf(expected));
  });
});

describe('cleaning HTML', () => {
  const cases: [string, string, PMNode][] = [
    ['a javascript: link keeps only its text', '<a href="javascript:alert(1)">x</a>', doc(p('x'))],
    ['a link with a hidden javascript: scheme keeps only its text', '<a href=" JaVa&#x09;ScRiPt:alert(1)">x</a>', doc(p('x'))],
    ['a data: link keeps only its text', '<a href="data:text/html;base64,PHNjcmlwdD4=">x</a>', doc(p('x'))],
    ['a vbscript: link keeps only its text', '<a href="vbscript:msgbox">x</a>', doc(p('x'))],
    ['event handler attributes go and the element stays', '<p onclick="alert(1)" onmouseover="x()">x</p>', doc(p('x'))],
    ['an image of another scheme is dropped', '<img src="javascript:alert(1)" alt="A"><p>after</p>', doc(p('after'))],
    ['an image with an onerror handler keeps only its source', '<img src="https://e.com/a.png" onerror="alert(1)" alt="A">', doc(n.img({ src: 'https://e.com/a.png', alt: 'A' }))],
    ['an svg data image is dropped', '<img src="data:image/svg+xml,<svg onload=alert(1)>">', doc(p())],
    ['scripts, styles and embedded documents are dropped', '<script>alert(1)</script><style>p{}</style><iframe src="https://e.com"></iframe><object data="x"></object><embed src="x"><button>Click</button><template><p>t</p></template><noscript>n</noscript><p>kept</p>', doc(p('kept'))],
    ['a callout element of our own reads its icon and colour through the schema', '<qb-callout icon="<img src=x onerror=alert(1)>" color="url(javascript:1)">x</qb-callout>', doc(n.callout('💡', 'blue', 'x'))],
    ['a callout element of our own keeps an emoji icon and a palette colour', '<qb-callout icon="🔥" color="red">x</qb-callout>', doc(n.callout('🔥', 'red', 'x'))],
    ['an Apple interchange line break is dropped', '<p>a<br class="Apple-interchange-newline"></p>', doc(p('a'))],
  ];
  it.each(cases)('%s', (_name, html, expected) => {
    expect(blocksOf(htmlToBlocks(html))).toEqual(blocksOf(expected));
  });

  it('stores a data: image through the caller, and otherwise drops it with a notice', () => {
    const html = '<img src="data:image/png;base64,iVBORw0KGgo=" alt="dot">';
    const storeDataImage = vi.fn(() => 'blob:' + 'e'.repeat(64));
    expect(blocksOf(htmlToBlocks(html, { storeDataImage }))).toEqual(blocksOf(doc(n.img({ src: 'blob:' + 'e'.repeat(64), alt: 'dot' }))));
    expect(storeDataImage).toHaveBeenCalledWith(expect.any(Uint8Array), 'image/png');
    const onDataImagesDropped = vi.fn();
    expect(blocksOf(htmlToBlocks(html, { onDataImagesDropped }))).toEqual(blocksOf(doc(p('dot'))));
    expect(onDataImagesDropped).toHaveBeenCalledWith(1);
  });
});

describe('office and note-application markup', () => {
  const cases: [string, string, PMNode][] = [
    ['a Google Docs wrapper is unwrapped and styled spans give marks', '<b id="docs-internal-guid-1" style="font-weight:normal"><span style="font-weight:700">bold</span> <span style="font-style:italic">it</span> <span style="text-decoration:line-through">gone</span> <span style="text-decoration:underline">under</span></b>', doc(p(b('bold'), ' ', i('it'), ' ', s('gone'), ' ', u('under')))],
    ['a b of normal weight is not bold', '<p><b style="font-weight: 400">plain</b></p>', doc(p('plain'))],
    ['a weight of at least 600 is bold and below is not', '<p><span style="font-weight:600">a</span><span style="font-weight:500">b</span><span style="font-weight:bolder">c</span></p>', doc(p(b('a'), 'b', b('c')))],
    ['an underlined span inside a link does not underline', '<p><a href="https://e.com"><span style="text-decoration:underline">x</span></a></p>', doc(p(a('https://e.com', 'x')))],
    ['a checkbox div becomes a checklist item', '<div class="checkbox checkbox-on"></div>done<div class="checkbox">open</div>', doc(n.todo(true, 'done'), n.todo(false, 'open'))],
    ['a toggle list gives up its items', '<ul class="toggle"><li><details><summary>T</summary><p>x</p></details></li></ul>', doc(n.toggle('T', n.kids(p('x'))))],
    ['a callout figure takes its icon and colour', '<figure class="callout block-color-red_background"><div class="icon">🔥</div><div>Hot</div></figure>', doc(n.callout('🔥', 'red', 'Hot'))],
    ['a callout figure without an icon gets 💡 and gray', '<figure class="callout"><div>Plain</div></figure>', doc(n.callout('💡', 'gray', 'Plain'))],
    ['an aside that starts with an emoji is a callout', '<aside>⚠️ Careful</aside>', doc(n.callout('⚠️', 'gray', 'Careful'))],
    ['an aside without an emoji is not a callout', '<aside>Just text</aside>', doc(p('Just text'))],
    ['a column list becomes a layout with rescaled widths', '<div class="column-list"><div class="column" data-notion-column-ratio="1"><p>L</p></div><div class="column" style="width:calc((100% - 46px) * 3)"><p>R</p></div></div>', doc(n.columns({ width: 0.25, blocks: [p('L')] }, { width: 0.75, blocks: [p('R')] }))],
    ['a column without a width takes the mean of the others', '<div class="column-list"><div class="column" style="width:50%"><p>A</p></div><div class="column"><p>B</p></div></div>', doc(n.columns({ width: 0.5, blocks: [p('A')] }, { width: 0.5, blocks: [p('B')] }))],
    ['a column list of one non-empty column gives its blocks', '<div class="column-list"><div class="column"><p>only</p></div><div class="column"></div></div>', doc(p('only'))],
  ];
  it.each(cases)('%s', (_name, html, expected) => {
    expect(blocksOf(htmlToBlocks(html))).toEqual(blocksOf(expected));
  });
});

describe('HTML tables', () => {
  const cellsOf = (page: PMNode) => {
    const table = page.child(0).child(0).child(0);
    const rows: string[][] = [];
    table.forEach((row) => {
      const cells: string[] = [];
      row.forEach((cell) => {
        let text = '';
        cell.forEach((node) => (text += node.type.name === 'hardBreak' ? '⏎' : (node.text ?? '')));
        cells.push(`${text}${cell.attrs.colspan > 1 || cell.attrs.rowspan > 1 ? `(${cell.attrs.rowspan}x${cell.attrs.colspan})` : ''}`);
      });
      rows.push(cells);
    });
    return { attrs: table.attrs, rows };
  };

  it('takes a header row when every first-row cell is th, and a header column when every later row starts with th', () => {
    const page = htmlToBlocks('<table><tr><th>h1</th><th>h2</th></tr><tr><th>r</th><td>v</td></tr></table>');
    expect(cellsOf(page)).toEqual({ attrs: { headerRow: true, headerColumn: true, columnColors: '[]' }, rows: [['h1', 'h2'], ['r', 'v']] });
  });

  it('takes no header row when the first row has a td', () => {
    expect(cellsOf(htmlToBlocks('<table><tr><th>a</th><td>b</td></tr></table>')).attrs.headerRow).toBe(false);
  });

  it('keeps spans and flattens block content of cells into lines', () => {
    const page = htmlToBlocks('<table><tbody><tr><td colspan="2"><p>one</p><p>two</p></td></tr><tr><td rowspan="x">a</td><td><ul><li>b</li></ul></td></tr></tbody></table>');
    expect(cellsOf(page).rows).toEqual([['one⏎two(1x2)'], ['a', 'b']]);
  });

  it('clamps a table of 1500 rows and reports the cut rows', () => {
    const rows = Array.from({ length: 1500 }, (_, k) => `<tr><td>${k}</td></tr>`).join('');
    const onTableClamped = vi.fn();
    const page = htmlToBlocks(`<table>${rows}</table>`, { onTableClamped });
    expect(page.child(0).child(0).child(0).childCount).toBe(1000);
    expect(onTableClamped).toHaveBeenCalledWith({ cutRows: 500, cutColumns: 0 });
  });
});

describe('HTML in a worker', () => {
  it('converts without a DOM', () => {
    expect(typeof document).toBe('undefined');
    expect(blocksOf(htmlToBlocks('<p>x</p>'))).toEqual(blocksOf(doc(p('x'))));
  });
});
