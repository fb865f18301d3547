import type { Node as PMNode } from '@tiptap/pm/model';
import spec from 'commonmark-spec';
import MarkdownIt from 'markdown-it';
import { parseFragment, type DefaultTreeAdapterMap } from 'parse5';
import { describe, expect, it, vi } from 'vitest';
import * as n from '../schema/test-notation';
import { blocksToMarkdown, markdownToBlocks, type ImportOptions } from './index';
import { Gen, randomPage, seededRandom } from '../schema/test-generator';

const { a, b, br, c, date, doc, fg, hl, i, mention, p, s, shape, u } = n;

/** The top-level blocks of a document without ids, one entry per container. */
const blocksOf = (page: PMNode) => (shape(page) as { content: { content: unknown[] }[] }).content.flatMap((group) => group.content);

describe('Markdown to blocks', () => {
  const cases: [string, string, PMNode][] = [
    ['the empty text gives one empty paragraph', '', doc(p())],
    ['a paragraph keeps its marks', 'a **b** *c* ~~d~~ `e`', doc(p('a ', b('b'), ' ', i('c'), ' ', s('d'), ' ', c('e')))],
    ['soft line breaks and the spaces around them become one space', 'one  \t\ntwo', doc(p('one two'))],
    ['a hard break stays a line break', 'one\\\ntwo', doc(p('one', br(), 'two'))],
    ['a warning callout takes a leading emoji as icon', '> [!WARNING] 🔥 Hot', doc(n.callout('🔥', 'yellow', 'Hot'))],
    ['a warning callout without emoji gets the warning icon', '> [!WARNING]\n> Careful', doc(n.callout('⚠️', 'yellow', 'Careful'))],
    ['a callout joins its title and the rest with a line break', '> [!TIP] Title\n> body', doc(n.callout('💡', 'green', 'Title', br(), 'body'))],
    ['a callout marker with a colour takes that colour', '> [!NOTE|gray] x', doc(n.callout('💡', 'gray', 'x'))],
    ['DANGER reads red with the default icon', '> [!DANGER] x', doc(n.callout('💡', 'red', 'x'))],
    ['an unknown marker reads blue', '> [!WHATEVER] x', doc(n.callout('💡', 'blue', 'x'))],
    ['a callout keeps its other blocks as children', '> [!NOTE] x\n>\n> - y', doc(n.callout('💡', 'blue', 'x', n.kids(n.li('y'))))],
    ['a block quote takes its first paragraph as text', '> said\n>\n> more', doc(n.quote('said', n.kids(p('more'))))],
    ['a level 6 heading imports as level 4', '###### deep', doc(n.h(4, 'deep'))],
    ['an ordered list keeps a start other than 1 on its first item', '3. a\n4. b', doc(n.ol(3, 'a'), n.ol(null, 'b'))],
    ['an ordered list from 1 keeps no start', '1. a', doc(n.ol(null, 'a'))],
    ['task items become checklist items', '- [x] done\n- [ ] open', doc(n.todo(true, 'done'), n.todo(false, 'open'))],
    ['a lone <br> in a task item gives empty text', '- [ ] <br>', doc(n.todo(false))],
    ['a list item keeps its other blocks as children', '- a\n\n  child', doc(n.li('a', n.kids(p('child'))))],
    ['a page link alone in a paragraph gives a page link block', '[T](qb:page:x)', doc(n.pageLink('x'))],
    ['a page link titled "inline" gives a mention', '[T](qb:page:x "inline")', doc(p(mention('x')))],
    ['a page link inside text gives a mention', 'see [T](qb:page:x)', doc(p('see ', mention('x')))],
    ['a date link gives a date mention', '[d](qb:date:2026-01-02)', doc(p(date('2026-01-02')))],
    ['a date link without a day stays a link', '[d](qb:date:soon)', doc(p(a('qb:date:soon', 'd')))],
    ['a database link alone gives a database block', '[DB](norvane:db/d1)', doc(n.database('d1'))],
    ['an autolink alone gives a bookmark', '<https://e.com>', doc(n.bookmark('https://e.com'))],
    ['a bare URL gives a link', 'https://e.com', doc(p(a('https://e.com', 'https://e.com')))],
    ['a resource link alone stays a link', '[e](https://e.com)', doc(p(a('https://e.com', 'e')))],
    ['a blob link alone gives an attachment', `[f.pdf](blob:${'a'.repeat(64)} "cap")`, doc(n.file({ src: 'blob:' + 'a'.repeat(64), name: 'f.pdf', caption: 'cap' }))],
    ['an image splits its paragraph', 'before ![A](https://e.com/a.png "Cap") after', doc(p('before'), n.img({ src: 'https://e.com/a.png', alt: 'A', caption: 'Cap' }), p('after'))],
    ['an image of another scheme is dropped, keeping its alt text', '![alt](ftp://e.com/a.png)', doc(p('alt'))],
    ['code keeps its language', '```ts\nlet a;\n```', doc(n.code('ts', 'let a;'))],
    ['code without a language has none', '```\nx\n```', doc(n.code(null, 'x'))],
    ['display math gives an equation', '$$\nx^2\n$$', doc(n.equation('x^2'))],
    ['inline math gives an inline equation', 'a $x$ b', doc(p('a ', n.math('x'), ' b'))],
    ['a thematic break gives a divider', '---', doc(n.hr())],
    ['an HTML <br> block gives an empty paragraph', '<br>', doc(p())],
    ['other comments are dropped', '<!-- note -->\n\nx', doc(p('x'))],
    ['other HTML gives its text without tags', '<div>\n<b>bold</b> text\n</div>', doc(p('bold text'))],
    ['definitions are dropped and references resolve', '[x][r]\n\n[r]: https://e.com', doc(p(a('https://e.com', 'x')))],
    ['front matter is dropped', '---\ntitle: x\n---\n\nbody', doc(p('body'))],
    ['inline tags open marks until they close', 'a<u>b</u><mark data-color="green">c</mark><span data-color="red">d</span>', doc(p('a', u('b'), hl('green', 'c'), fg('red', 'd')))],
    ['a mark without a palette colour is yellow and a span without one marks nothing', '<mark data-color="neon">x</mark><span>y</span>', doc(p(hl('yellow', 'x'), 'y'))],
    ['a javascript: link keeps its text only', '[x](javascript:alert(1))', doc(p('x'))],
    ['a data: link keeps its text only', '[x](data:text/html,hi)', doc(p('x'))],
    ['a javascript: autolink is not a bookmark', '<javascript:alert(1)>', doc(p('javascript:alert(1)'))],
    ['a toggle reads its summary as inline Markdown and its body as blocks', '<details>\n<summary>**Fold**</summary>\n\ninside\n\n</details>', doc(n.toggle(b('Fold'), n.kids(p('inside'))))],
    ['nested toggles close at their own tags', '<details>\n<summary>a</summary>\n\n<details>\n<summary>b</summary>\n\nx\n\n</details>\n\ny\n\n</details>', doc(n.toggle('a', n.kids(n.toggle('b', n.kids(p('x'))), p('y'))))],
    ['a column layout comment reads its columns and widths', '<!-- qb:columns {"widths":[2,null]} -->\n\n<!-- qb:column -->\n\nL\n\n<!-- qb:column -->\n\nR\n\n<!-- qb:/columns -->', doc(n.columns({ width: 2, blocks: [p('L')] }, [p('R')]))],
    ['a database in a column follows the layout', '<!-- qb:columns -->\n\n<!-- qb:column -->\n\nL\n\n[DB](norvane:db/d1)\n\n<!-- qb:column -->\n\nR\n\n<!-- qb:/columns -->', doc(n.columns([p('L')], [p('R')]), n.database('d1'))],
    ['a column holding only a database leaves, and the layout with it', '<!-- qb:columns -->\n\n<!-- qb:column -->\n\n[DB](norvane:db/d1)\n\n<!-- qb:column -->\n\nR\n\n<!-- qb:/columns -->', doc(p('R'), n.database('d1'))],
    ['a layout with one non-empty column imports as plain blocks', '<!-- qb:columns -->\n\n<!-- qb:column -->\n\nonly\n\n<!-- qb:column -->\n\n<!-- qb:/columns -->', doc(p('only'))],
    ['blocks before the first column marker join the first column', '<!-- qb:columns -->\n\nfirst\n\n<!-- qb:column -->\n\nL\n\n<!-- qb:column -->\n\nR\n\n<!-- qb:/columns -->', doc(n.columns([p('first'), p('L')], [p('R')]))],
  ];
  it.each(cases)('%s', (_name, markdown, expected) => {
    expect(blocksOf(markdownToBlocks(markdown))).toEqual(blocksOf(expected));
  });

  const badge = 'https://img.shields.io/npm/v/x';
  const others: [string, string, PMNode][] = [
    ['a footnote becomes a paragraph after the block that refers to it', 'Text[^1].\n\n[^1]: The note.', doc(p('Text[^1].'), p('[^1]: The note.'))],
    [
      'a footnote referred to in a table cell follows the table, keeping its links',
      '| a |\n| - |\n| x[^n] |\n\nafter\n\n[^n]: See [docs](https://e.com).',
      doc(n.table({}, [['a'], ['x[^n]']]), p('[^n]: See ', a('https://e.com', 'docs'), '.'), p('after')),
    ],
    ['a footnote of a list item follows the list', '- one[^a]\n- two\n\n[^a]: Note *a*.', doc(n.li('one[^a]'), n.li('two'), p('[^a]: Note ', i('a'), '.'))],
    ['a footnote nobody refers to stays where it was written', 'x\n\n[^u]: Unused.\n\ny', doc(p('x'), p('[^u]: Unused.'), p('y'))],
    ['a toggle body sharing an HTML block with the closing tag is kept', '<details>\n<summary>S</summary>\n\n<p>body text</p>\n</details>', doc(n.toggle('S', n.kids(p('body text'))))],
    [
      'two toggles in a row stay two when a closing and an opening tag share a block',
      '<details>\n<summary>A</summary>\n\na body\n\n</details>\n<details>\n<summary>B</summary>\n\nb body\n\n</details>',
      doc(n.toggle('A', n.kids(p('a body'))), n.toggle('B', n.kids(p('b body')))),
    ],
    [
      'nested toggles close and open across one HTML block',
      '<details>\n<summary>a</summary>\n\n<details>\n<summary>b</summary>\n\nx\n\n</details>\n<details>\n<summary>c</summary>\n\ny\n\n</details>\n\nz\n\n</details>\n\nafter',
      doc(n.toggle('a', n.kids(n.toggle('b', n.kids(p('x'))), n.toggle('c', n.kids(p('y'))), p('z'))), p('after')),
    ],
    ['a toggle written on one line reads its body and what follows it', '<details><summary>one</summary><p>in</p></details><p>out</p>', doc(n.toggle('one', n.kids(p('in'))), p('out'))],
    ['a summary runs to its first closing tag', '<details><summary>a</summary>b</summary>\n\n</details>', doc(n.toggle('a', n.kids(p('b'))))],
    ['math never runs across a code span', 'Pay $5 and `$HOME` or `<dir>`', doc(p('Pay $5 and ', c('$HOME'), ' or ', c('<dir>')))],
    ['math never runs into a link, and prices stay text', 'Pay $5 for [docs](https://e.com) or $10', doc(p('Pay $5 for ', a('https://e.com', 'docs'), ' or $10'))],
    ['a closing sign before a digit or after a space closes nothing', 'from $x $ to y$5', doc(p('from $x $ to y$5'))],
    ['an opening sign before a space opens nothing', 'a $ b$ c', doc(p('a $ b$ c'))],
    ['math in a code-free sentence is still math', 'so $a_1 + b$, and $$c$$ too', doc(p('so ', n.math('a_1 + b'), ', and ', n.math('c'), ' too'))],
    ['an image-only link keeps the link with its address as text', `[![](${badge})](https://www.npmjs.com/package/x)`, doc(p(a('https://www.npmjs.com/package/x', 'https://www.npmjs.com/package/x')))],
    ['an image in a link keeps the link with its alt text', `see [![npm](${badge})](https://e.com)`, doc(p('see ', a('https://e.com', 'npm')))],
    ['an image link in a heading keeps the link', `# Title [![](${badge})](https://e.com)`, doc(n.h(1, 'Title ', a('https://e.com', 'https://e.com')))],
    ['an image link in a table cell keeps the link', `| [![](${badge})](https://e.com) |\n| - |`, doc(n.table({}, [[a('https://e.com', 'https://e.com')]]))],
  ];
  it.each(others)('Markdown from elsewhere: %s', (_name, markdown, expected) => {
    expect(blocksOf(markdownToBlocks(markdown))).toEqual(blocksOf(expected));
  });

  it('clamps a table of 1500 rows to 1000 and reports the cut rows', () => {
    // The header row counts as a row of the table.
    const rows = Array.from({ length: 1499 }, (_, k) => `| ${k} | x |`).join('\n');
    const onTableClamped = vi.fn();
    const page = markdownToBlocks(`| a | b |\n| - | - |\n${rows}`, { onTableClamped });
    expect(page.child(0).child(0).child(0).childCount).toBe(1000);
    expect(onTableClamped).toHaveBeenCalledWith({ cutRows: 500, cutColumns: 0 });
  });

  it('reads table metadata: header flags, spans, colours and alignments', () => {
    const markdown = [
      '<!-- qb:table {"headerRow":false,"headerColumn":true,"spans":[[0,0,1,2],[0,1,5,5],"bad"],"colors":{"columns":[{"text":"red"},{"background":"nope"}],"rows":{"1":{"background":"gray"}},"cells":{"1,1":{"text":"blue"}}},"aligns":{"1,0":"right","x":"center"}} -->',
      '| a |   |',
      '| :-: | - |',
      '| c | d \\| e |',
    ].join('\n');
    const table = markdownToBlocks(markdown).child(0).child(0).child(0);
    expect(table.attrs).toEqual({ headerRow: false, headerColumn: true, columnColors: '[{"text":"red","background":null},{"text":null,"background":null}]' });
    const rows = [0, 1].map((r) => table.child(r));
    expect(rows.map((row) => row.attrs.backgroundColor)).toEqual([null, 'gray']);
    const cells = rows.map((row) => {
      const out: unknown[] = [];
      row.forEach((cell) => out.push([cell.textContent, cell.attrs.colspan, cell.attrs.rowspan, cell.attrs.textAlign, cell.attrs.textColor]));
      return out;
    });
    // The second span overlaps the first and is ignored; the covered cell is skipped.
    expect(cells).toEqual([
      [['a', 2, 1, 'center', null]],
      [['c', 1, 1, 'right', null], ['d | e', 1, 1, 'left', 'blue']],
    ]);
  });

  it('reads "\\|" in an inline equation of a table cell as "|"', () => {
    const page = markdownToBlocks('| $a\\|b$ |\n| - |');
    expect(page.child(0).child(0).child(0).child(0).child(0).child(0).attrs.latex).toBe('a|b');
  });

  it('calls the link resolver and uses its answer', () => {
    const options: ImportOptions = {
      resolveLink: (url, _text, alone) =>
        url === 'notes/a.md' ? { kind: 'page', pageId: alone ? 'A-block' : 'A-inline' } : url === 'f.bin' ? { kind: 'attachment', src: 'blob:' + 'b'.repeat(64), name: 'f\u202E.bin', size: 3, mime: 'x/y' } : undefined,
      resolveImage: (url) => (url === 'drop.png' ? null : url === 'local.png' ? { src: 'blob:' + 'c'.repeat(64), alt: 'Local' } : undefined),
    };
    const markdown = '[A](notes/a.md)\n\nsee [A](notes/a.md)\n\n[F](f.bin)\n\n![x](drop.png)\n\n![y](local.png)';
    expect(blocksOf(markdownToBlocks(markdown, options))).toEqual(
      blocksOf(
        doc(
          n.pageLink('A-block'),
          p('see ', mention('A-inline')),
          n.file({ src: 'blob:' + 'b'.repeat(64), name: 'f.bin', size: 3, mime: 'x/y' }),
          p('x'),
          n.img({ src: 'blob:' + 'c'.repeat(64), alt: 'Local' }),
        ),
      ),
    );
  });

  it('asks the resolver once per link, telling whether the link stands alone', () => {
    const calls: [string, string, boolean][] = [];
    const page = markdownToBlocks('[Alone](x.md)\n\nin [text](y.md)', {
      resolveLink: (url, text, alone) => {
        calls.push([url, text, alone]);
        return { kind: 'url', url: 'https://e.com/' + url };
      },
    });
    expect(calls).toEqual([['x.md', 'Alone', true], ['y.md', 'text', false]]);
    expect(blocksOf(page)).toEqual(blocksOf(doc(p(a('https://e.com/x.md', 'Alone')), p('in ', a('https://e.com/y.md', 'text')))));
  });

  it('stores data: images through the caller and drops them with a notice otherwise', () => {
    const png = 'data:image/png;base64,iVBORw0KGgo=';
    const stored: [number, string][] = [];
    const kept = markdownToBlocks(`![a](${png})`, {
      storeDataImage: (bytes, mime) => {
        stored.push([bytes.length, mime]);
        return 'blob:' + 'd'.repeat(64);
      },
    });
    expect(stored).toEqual([[8, 'image/png']]);
    expect(kept.child(0).child(0).child(0).attrs.src).toBe('blob:' + 'd'.repeat(64));
    const onDataImagesDropped = vi.fn();
    const dropped = markdownToBlocks(`![a](${png}) ![b](data:image/svg+xml,<svg/>)`, { onDataImagesDropped });
    expect(blocksOf(dropped)).toEqual(blocksOf(doc(p('a b'))));
    expect(onDataImagesDropped).toHaveBeenCalledWith(1);
  });
});

describe('blocks to Markdown', () => {
  const cases: [string, PMNode, string][] = [
    ['a page of one empty paragraph gives the empty text', doc(p()), ''],
    ['two empty paragraphs give two <br> lines', doc(p(), p()), '<br>\n\n<br>\n'],
    ['a gray callout writes NOTE with a bar and the colour', doc(n.callout('💡', 'gray', 'x')), '> [!NOTE|gray] 💡\n> x\n'],
    ['a blue callout writes NOTE alone', doc(n.callout('💡', 'blue', 'x')), '> [!NOTE] 💡\n> x\n'],
    ['a yellow callout writes WARNING', doc(n.callout('🔥', 'yellow', 'Hot')), '> [!WARNING] 🔥\n> Hot\n'],
    ['a page mention alone is titled "inline"', doc(p(mention('x'))), '[Untitled](qb:page:x "inline")\n'],
    ['a page link block uses the page title', doc(n.pageLink('x')), '[Untitled](qb:page:x)\n'],
    ['marks nest in schema order and share spans', doc(p(a('https://e.com', b('x ', i('y'), ' z'), ' w'))), '[**x *y* z** w](https://e.com)\n'],
    ['white space moves outside emphasis', doc(p('a', b(' b '), 'c')), 'a **b** c\n'],
    ['underline, highlight and text colour write inline HTML', doc(p(u('a'), hl('green', 'b'), fg('default', 'c'))), '<u>a</u><mark data-color="green">b</mark><span data-color="default">c</span>\n'],
    ['a line break in a heading is written as <br> so the heading stays one line', doc(n.h(2, 'a', br(), 'b')), '## a<br>b\n'],
    ['a trailing line break is written as <br>', doc(p('a', br(), 'b', br())), 'a\\\nb<br>\n'],
    ['code inside other marks is inline code', doc(p(b(c('x')))), '**`x`**\n'],
    ['bullet and checklist items form one tight list', doc(n.li('a'), n.todo(true, 'b'), n.todo(false)), '- a\n- [x] b\n- [ ] <br>\n'],
    ['numbered items start at the first item\'s start', doc(n.ol(3, 'a'), n.ol(null, 'b')), '3. a\n4. b\n'],
    ['a bookmark is an autolink', doc(n.bookmark('https://e.com/x')), '<https://e.com/x>\n'],
    ['an image writes its caption as title', doc(n.img({ src: 'https://e.com/a.png', alt: 'A', caption: 'C' })), '![A](https://e.com/a.png "C")\n'],
    ['daily tasks are an emphasised label', doc(n.blk('dailyTasks', {})), '*Daily tasks*\n'],
    ['a canvas frame writes its caption', doc(n.blk('canvasFrame', { caption: 'Plan' })), '*Canvas frame* — Plan\n'],
    ['a layout with one column writes its blocks in place', doc(n.columns([p('only')])), 'only\n'],
    ['a plain table has no metadata comment', doc(n.table({}, [['a', 'b'], ['c', 'd']])), '| a | b |\n| - | - |\n| c | d |\n'],
    ['a table without a header row writes its metadata', doc(n.table({ headerRow: false }, [['a']])), '<!-- qb:table {"headerRow":false,"headerColumn":false} -->\n\n| a |\n| - |\n'],
    ['a pipe in an equation of a table cell is escaped', doc(n.table({}, [[n.math('a|b')]])), '| $a\\|b$ |\n| ------ |\n'],
  ];
  it.each(cases)('%s', (_name, page, expected) => {
    expect(blocksToMarkdown(page)).toBe(expected);
  });

  it.each([
    ['a bare address in plain text', doc(p('see https://e.com/x, www.e.com and a@e.com'))],
    ['prices and shell variables', doc(p('Pay $5 and $10 or $HOME'))],
    ['inline math next to digits and with spaces at its ends', doc(p(n.math('x'), '5 ', n.math(' y '), ' ', n.math('a$b')))],
    ['footnote-looking text', doc(p('Text[^1].'), p('[^1]: The note.'))],
    ['a toggle whose text holds a line break and HTML-looking text', doc(n.toggle('a <b>', br(), '& c', n.kids(p('in'))))],
  ])('reads back %s as it was and writes it again the same', (_name, page) => {
    const markdown = blocksToMarkdown(page);
    expect(blocksOf(markdownToBlocks(markdown))).toEqual(blocksOf(page));
    expect(blocksToMarkdown(markdownToBlocks(markdown))).toBe(markdown);
  });

  it('uses the caller\'s addresses and titles', () => {
    const page = doc(n.pageLink('p1'), n.database('d1'), n.img({ src: 'blob:' + 'a'.repeat(64), alt: 'pic' }), p(a('https://e.com', 'https://e.com')));
    const markdown = blocksToMarkdown(page, {
      pageHref: (id) => `${id}.md`,
      pageTitle: () => 'Plan',
      databaseHref: (id) => `${id}.csv`,
      databaseTitle: () => 'Tasks',
      blobHref: (ref, kind, name) => `files/${kind}-${name}-${ref.slice(5, 8)}`,
      selfLinksAsText: true,
    });
    expect(markdown).toBe('[Plan](p1.md)\n\n[Tasks](d1.csv)\n\n![pic](files/image-pic-aaa)\n\nhttps://e.com\n');
  });
});

describe('the Markdown round trip', () => {
  it('reads back every generated document as it was written', () => {
    const g = new Gen(seededRandom(20261221));
    for (let round = 0; round < 300; round++) {
      const page = randomPage(g);
      const markdown = blocksToMarkdown(page);
      const back = markdownToBlocks(markdown);
      expect({ round, markdown, blocks: blocksOf(back) }).toEqual({ round, markdown, blocks: blocksOf(page) });
    }
  });
});

describe('the CommonMark examples', () => {
  it.each(spec.tests.map((example) => [example.number, example.section, example.markdown.replace(/→/g, '\t')] as const))(
    'example %i (%s) converts and is stable on a second round',
    (_number, _section, markdown) => {
      const first = blocksToMarkdown(markdownToBlocks(markdown));
      const second = blocksToMarkdown(markdownToBlocks(first));
      expect(second).toBe(first);
    },
  );
});

describe('hostile values leaving a page as Markdown', () => {
  const roundTrip = (page: PMNode) => markdownToBlocks(blocksToMarkdown(page));

  it('writes a link of another scheme as its text', () => {
    expect(blocksToMarkdown(doc(p(a('javascript:alert(1)', 'x'))))).toBe('x\n');
    expect(blocksToMarkdown(doc(n.bookmark('javascript:alert(1)')))).not.toContain('<javascript:');
  });

  it('writes an image of another source as its alt text', () => {
    expect(blocksToMarkdown(doc(n.img({ src: 'javascript:alert(1)', alt: 'pic' })))).toBe('pic\n');
  });

  it('writes only palette colours into inline HTML', () => {
    const page = doc(p(hl('"><script>alert(1)</script>', 'x'), fg('" onclick="y', 'z')));
    expect(blocksToMarkdown(page)).toBe('<mark data-color="yellow">x</mark><span data-color="default">z</span>\n');
  });

  it('keeps a page title that looks like Markdown as the title text', () => {
    const markdown = blocksToMarkdown(doc(n.pageLink('p1')), { pageTitle: () => 'x](javascript:alert(1)) [y' });
    expect(blocksOf(markdownToBlocks(markdown))).toEqual(blocksOf(doc(n.pageLink('p1'))));
  });

  it('keeps the structure when an icon or a language holds line breaks', () => {
    const page = doc(n.callout('💡\n# injected', 'blue', 'x'), n.code('js\n```\n# injected', 'code'));
    const blocks = blocksOf(roundTrip(page)) as { content: { type: string }[] }[];
    expect(blocks.map((block) => block.content[0].type)).toEqual(['callout', 'codeBlock']);
  });

  it('writes only known alignments into the table comment', () => {
    const markdown = blocksToMarkdown(doc(n.table({}, [[{ text: 'a', attrs: { textAlign: '--> <script>' } }]])));
    expect(markdown).not.toContain('script');
  });

  it('reads inline tags for their colour only', () => {
    const page = markdownToBlocks('<span data-color="red" onclick="alert(1)">x</span><mark data-color="javascript:alert(1)">y</mark>');
    expect(blocksOf(page)).toEqual(blocksOf(doc(p(fg('red', 'x'), hl('yellow', 'y')))));
  });
});

describe('the export as another Markdown reader renders it', () => {
  // Tags and attributes the export may give a renderer: those of Markdown itself and the page forms we write.
  const ALLOWED: Record<string, string[]> = {
    p: [], h1: [], h2: [], h3: [], h4: [], ul: [], ol: ['start'], li: [], blockquote: [], pre: [], code: ['class'],
    em: [], strong: [], s: [], a: ['href', 'title'], img: ['src', 'alt', 'title'], hr: [], br: [],
    table: [], thead: [], tbody: [], tr: [], th: ['style'], td: ['style'],
    details: [], summary: [], u: [], mark: ['data-color'], span: ['data-color'],
  };
  const renderer = new MarkdownIt({ html: true });

  type Element = DefaultTreeAdapterMap['element'];
  /** Every element of the rendered HTML that carries a tag or an attribute the export never writes. */
  function strangers(markdown: string): string[] {
    const out: string[] = [];
    const visit = (node: DefaultTreeAdapterMap['parentNode']): void => {
      for (const child of node.childNodes) {
        if (!('tagName' in child)) continue;
        const element = child as Element;
        const allowed = ALLOWED[element.tagName];
        if (!allowed) out.push(`<${element.tagName}>`);
        for (const attr of element.attrs) {
          if (!allowed?.includes(attr.name) || /^\s*javascript:/i.test(attr.value)) out.push(`<${element.tagName} ${attr.name}="${attr.value}">`);
        }
        visit(element);
      }
    };
    visit(parseFragment(renderer.render(markdown)));
    return out;
  }

  const hostile = '<img src=x onerror=alert(1)>';
  const cases: [string, PMNode][] = [
    ['toggle text', doc(n.toggle(hostile, n.kids(p('in'))))],
    ['a toggle closing its own tags', doc(n.toggle('</summary></details><script>x</script>', n.kids(p('in'))))],
    ['code, maths, marks and links in a toggle', doc(n.toggle(b(hostile), c(hostile), n.math(hostile), a('https://e.com/?a=1&b="2"', '<x>'), hl('green', '<i onclick=1>')))],
    ['a callout icon', doc(n.callout(hostile, 'blue', 'x'))],
    ['a callout icon with a line break', doc(n.callout('💡\n<script>alert(1)</script>', 'blue', 'x'))],
    ['a code language', doc(n.code('js"><script>alert(1)</script>', 'code'))],
    ['text, headings and table cells', doc(p(hostile), n.h(2, hostile), n.table({}, [[hostile], [hostile]]))],
    ['image and link attributes', doc(n.img({ src: 'https://e.com/a.png', alt: '"><x onerror=1>', caption: '" onerror="1' }), p(a('https://e.com/" onclick="1', 'x')))],
    ['a bookmark address', doc(n.bookmark('https://e.com/"><img src=x onerror=alert(1)>'))],
    ['captions of one-way blocks and file names', doc(n.blk('canvasFrame', { caption: hostile }), n.file({ src: 'blob:' + 'a'.repeat(64), name: hostile }))],
  ];
  it.each(cases)('gives no element or attribute of its own for %s', (_name, page) => {
    const markdown = blocksToMarkdown(page, { pageTitle: () => hostile, selfLinksAsText: true });
    expect(strangers(markdown)).toEqual([]);
  });

  it('shows toggle text as the text it is', () => {
    const markdown = blocksToMarkdown(doc(n.toggle(hostile, ' & ', c('a<b'), n.kids(p('in')))));
    const summary = parseFragment(renderer.render(markdown)).childNodes.find((node) => 'tagName' in node && node.tagName === 'details') as Element;
    const text = (node: DefaultTreeAdapterMap['childNode']): string =>
      'value' in node ? node.value : 'childNodes' in node ? node.childNodes.map(text).join('') : '';
    expect(text(summary.childNodes.find((node) => 'tagName' in node && node.tagName === 'summary')!)).toBe(`${hostile} & \`a<b\``);
    expect(blocksOf(markdownToBlocks(markdown))).toEqual(blocksOf(doc(n.toggle(hostile, ' & ', c('a<b'), n.kids(p('in'))))));
  });

  it('writes a callout icon only when it is one emoji', () => {
    expect(blocksToMarkdown(doc(n.callout(hostile, 'yellow', 'x')))).toBe('> [!WARNING]\n> x\n');
    expect(blocksToMarkdown(doc(n.callout('🔥', 'yellow', 'x')))).toBe('> [!WARNING] 🔥\n> x\n');
  });
});
