import { EditorState, TextSelection } from '@tiptap/pm/state';
import { describe, expect, it } from 'vitest';
import { ySyncPluginKey } from 'y-prosemirror';
import * as Y from 'yjs';
import {
  blockPlainText,
  cleanAttachmentName,
  cleanStoredColumns,
  COLOR_NAMES,
  blockIdPlugin,
  colorOrNull,
  mayChangeIds,
  columnShares,
  listItemNumbers,
  columnsNormalizePlugin,
  findBlock,
  findUnknownContent,
  forEachBlock,
  isAllowedLink,
  normalizeTable,
  pageSchema,
  readFragment,
  seedFragment,
  writeFragment,
  writeNode,
} from './index';
import * as n from './test-notation';
import {
  a,
  b,
  blk,
  bookmark,
  br,
  callout,
  code,
  columns,
  date,
  doc,
  equation,
  file,
  hr,
  img,
  li,
  math,
  mention,
  p,
  pageLink,
  shape,
  table,
} from './test-notation';
import { Gen, seededRandom } from './test-generator';

const titles: Record<string, string> = { P1: 'Roadmap' };
const pageTitle = (id: string) => titles[id];

describe('plain text of a block', () => {
  const cases: [string, ReturnType<typeof p>, string][] = [
    ['a paragraph keeps line breaks as newlines', p('one', br(), 'two'), 'one\ntwo'],
    ['inline atoms give their LaTeX, title and day', p(math('x^2'), ' ', mention('P1'), ' ', date('2026-01-02')), 'x^2 Roadmap 2026-01-02'],
    ['a mention of an unknown page gives nothing', p('see ', mention('nope')), 'see '],
    ['a code block gives its text', code('ts', 'let a = 1;\nlet b;'), 'let a = 1;\nlet b;'],
    ['an equation gives its LaTeX', equation('\\frac12'), '\\frac12'],
    ['an image joins alt and caption', img({ src: '', alt: 'Cat', caption: 'on a mat' }), 'Cat on a mat'],
    ['an image leaves out empty parts', img({ alt: '', caption: 'only caption' }), 'only caption'],
    ['an attachment joins name and caption', file({ name: 'a.pdf', caption: '' }), 'a.pdf'],
    ['a bookmark joins title and URL', bookmark('https://e.com', { title: 'E' }), 'E https://e.com'],
    ['a page link gives the page title', pageLink('P1'), 'Roadmap'],
    ['a table joins cells with bars and rows with newlines', table({}, [['a', 'b'], ['', 'd']]), 'a | b\n | d'],
    ['a table of empty cells has no text', table({}, [['', ''], ['', '']]), ''],
    ['a divider has no text', hr(), ''],
    ['a daily-tasks block has no text', blk('dailyTasks', { day: '2026-01-01' }), ''],
  ];
  it.each(cases)('%s', (_name, containerNode, expected) => {
    expect(blockPlainText(containerNode.child(0), { pageTitle })).toBe(expected);
  });
});

describe('colour names', () => {
  it('lists the palette in order', () => {
    expect(COLOR_NAMES).toEqual(['default', 'gray', 'brown', 'orange', 'yellow', 'green', 'blue', 'purple', 'pink', 'red']);
  });
  it.each([['blue', 'blue'], ['Blue', null], ['teal', null], [3, null], [null, null]])('reads %j as %j', (value, expected) => {
    expect(colorOrNull(value)).toBe(expected);
  });
});

describe('attachment names from outside', () => {
  it.each([
    ['strips control and direction characters', 'a\u0000b\u202Ec\u2066.txt', 'abc.txt'],
    ['trims around the name', '  report.pdf  ', 'report.pdf'],
    ['gives "file" for nothing left', '\u200e \u0007', 'file'],
    ['cuts to 255 code points', '😀'.repeat(300), '😀'.repeat(255)],
  ])('%s', (_name, input, expected) => {
    expect(cleanAttachmentName(input)).toBe(expected);
  });
});

describe('allowed link schemes', () => {
  it.each([
    ['https://e.com', true],
    ['mailto:a@b.c', true],
    ['tel:+123', true],
    ['/relative/path', true],
    ['qb:page:abc', true],
    ['qb:date:2026-01-01', true],
    ['norvane:db/xyz', true],
    ['javascript:alert(1)', false],
    [' JaVaScRiPt:alert(1)', false],
    ['java\tscript:alert(1)', false],
    ['data:text/html,<script>', false],
    ['vbscript:x', false],
    ['qb:other', false],
  ])('%s is allowed: %s', (url, allowed) => {
    expect(isAllowedLink(url)).toBe(allowed);
  });
});

describe('walking a page', () => {
  it('visits containers in document order, parents first, with depth', () => {
    const page = doc(p('a', { kids: [p('b', { kids: [p('c')] })] }), p('d'));
    const seen: string[] = [];
    forEachBlock(page, ({ block, depth }) => void seen.push(`${depth}:${block.textContent}`));
    expect(seen).toEqual(['0:a', '1:b', '2:c', '0:d']);
  });

  it('finds a block by id with the position of its container', () => {
    const page = doc(p('a'), p('b'));
    const second = page.child(0).child(1);
    const found = findBlock(page, second.attrs.id)!;
    expect(found.block.textContent).toBe('b');
    expect(page.nodeAt(found.pos)).toBe(second);
  });
});

describe('table normalisation', () => {
  const rowsOf = (n: number, cells = 2) => Array.from({ length: n }, () => Array.from({ length: cells }, () => 'x'));
  const grid = (node: ReturnType<typeof normalizeTable>['table']) => {
    const out: string[][] = [];
    node.forEach((row) => {
      const cells: string[] = [];
      row.forEach((cell) => cells.push(`${cell.textContent}${cell.attrs.colspan > 1 || cell.attrs.rowspan > 1 ? `(${cell.attrs.rowspan}x${cell.attrs.colspan})` : ''}`));
      out.push(cells);
    });
    return out;
  };

  it('keeps 1000 of 1200 rows and reports 200 cut rows', () => {
    const result = normalizeTable(table({}, rowsOf(1200)).child(0));
    expect(result.table.childCount).toBe(1000);
    expect([result.cutRows, result.cutColumns]).toEqual([200, 0]);
  });

  it('clamps a colspan of 500 to 100 and reports the columns cut', () => {
    const result = normalizeTable(table({}, [[{ text: 'wide', attrs: { colspan: 500 } }], ['a']]).child(0));
    expect(result.table.child(0).child(0).attrs.colspan).toBe(100);
    expect(result.cutColumns).toBe(400);
    expect(result.table.child(1).childCount).toBe(100);
  });

  it('shrinks a cell whose span runs into a rowspan from above', () => {
    const result = normalizeTable(
      table({}, [
        ['a', { text: 'tall', attrs: { rowspan: 2 } }, 'c'],
        [{ text: 'wide', attrs: { colspan: 3 } }],
      ]).child(0),
    );
    expect(grid(result.table)).toEqual([
      ['a', 'tall(2x1)', 'c'],
      ['wide', ''],
    ]);
  });

  it('fills short rows and clamps a rowspan to the rows left', () => {
    const result = normalizeTable(table({}, [[{ text: 'a', attrs: { rowspan: 9 } }, 'b', 'c'], ['d']]).child(0));
    expect(grid(result.table)).toEqual([
      ['a(2x1)', 'b', 'c'],
      ['d', ''],
    ]);
  });

  it('keeps column widths only when they match the colspan', () => {
    const result = normalizeTable(
      table({}, [[{ text: 'a', attrs: { colspan: 2, colwidth: [10, 20] } }, { text: 'b', attrs: { colwidth: [5, 5] } }]]).child(0),
    );
    expect(result.table.child(0).child(0).attrs.colwidth).toEqual([10, 20]);
    expect(result.table.child(0).child(1).attrs.colwidth).toBeNull();
  });
});

describe('stored content of a newer version', () => {
  function storedPage(build: (fragment: Y.XmlFragment) => void): Y.Doc {
    const ydoc = new Y.Doc();
    build(ydoc.getXmlFragment('content'));
    return ydoc;
  }

  it('finds an unknown element and leaves the document untouched', () => {
    const ydoc = storedPage((fragment) => {
      writeFragment(fragment, doc(p('kept')));
      const group = fragment.get(0) as Y.XmlElement;
      const future = new Y.XmlElement('blockContainer');
      future.insert(0, [new Y.XmlElement('futureBlock')]);
      group.insert(1, [future]);
    });
    const before = Y.encodeStateAsUpdate(ydoc);
    expect(findUnknownContent(ydoc.getXmlFragment('content'))).toEqual({ nodes: ['futureBlock'], marks: [] });
    const read = readFragment(ydoc.getXmlFragment('content'));
    expect(read.textContent).toBe('kept');
    expect(Y.encodeStateAsUpdate(ydoc)).toEqual(before);
  });

  it('reads the children of a container whose block is unknown, so walkers see every known block', () => {
    const ydoc = storedPage((fragment) => {
      writeFragment(fragment, doc(p('first'), li('parent', { kids: [p('child')] })));
      const item = ((fragment.get(0) as Y.XmlElement).get(1) as Y.XmlElement);
      item.delete(0, 1);
      item.insert(0, [new Y.XmlElement('futureBlock')]);
    });
    const texts: string[] = [];
    forEachBlock(readFragment(ydoc.getXmlFragment('content')), ({ block }) => void texts.push(block.textContent));
    expect(texts).toEqual(['first', 'child']);
  });

  it('finds an unknown mark but accepts a known one with a hash suffix', () => {
    const ydoc = storedPage((fragment) => writeFragment(fragment, doc(p('x'))));
    const text = ((ydoc.getXmlFragment('content').get(0) as Y.XmlElement).get(0) as Y.XmlElement).get(0) as Y.XmlElement;
    const ytext = text.get(0) as Y.XmlText;
    ytext.insert(1, 'y', { 'bold--abcdEF12': {} });
    expect(findUnknownContent(ydoc.getXmlFragment('content'))).toBeNull();
    ytext.insert(2, 'z', { sparkle: {} });
    expect(findUnknownContent(ydoc.getXmlFragment('content'))).toEqual({ nodes: [], marks: ['sparkle'] });
  });
});

describe('the stored form', () => {
  it('reads back what was written, marks and atoms included', () => {
    const page = doc(p('plain ', b('bold ', a('https://e.com', 'link')), mention('P1')), li('item', { kids: [p('child')] }), hr());
    const ydoc = new Y.Doc();
    writeFragment(ydoc.getXmlFragment('content'), page);
    expect(readFragment(ydoc.getXmlFragment('content')).toJSON()).toEqual(page.toJSON());
  });

  it('seeds an empty fragment once with one empty paragraph and the origin "editor-seed"', () => {
    const ydoc = new Y.Doc();
    const fragment = ydoc.getXmlFragment('content');
    const origins: unknown[] = [];
    ydoc.on('afterTransaction', (tr: Y.Transaction) => origins.push(tr.origin));
    expect(seedFragment(fragment)).toBe(true);
    expect(seedFragment(fragment)).toBe(false);
    expect(origins).toEqual(['editor-seed']);
    const read = readFragment(ydoc.getXmlFragment('content'));
    expect(read.child(0).childCount).toBe(1);
    expect(read.firstChild!.firstChild!.firstChild!.type.name).toBe('paragraph');
  });
});

describe('column layouts', () => {
  function stateOf(page: ReturnType<typeof doc>) {
    return EditorState.create({ schema: pageSchema, doc: page, plugins: [columnsNormalizePlugin()] });
  }
  function deleteBlocksOf(state: EditorState, text: string) {
    let range: [number, number] | null = null;
    forEachBlock(state.doc, ({ block, children, pos, container }) => {
      if (block.type.name === 'column' && children?.textContent === text) {
        const groupPos = pos + 1 + block.nodeSize;
        range = [groupPos, groupPos + children.nodeSize];
      }
      void container;
    });
    const [from, to] = range!;
    return state.apply(state.tr.delete(from, to));
  }
  const texts = (state: EditorState) => {
    const out: string[] = [];
    forEachBlock(state.doc, ({ block }) => void out.push(`${block.type.name}:${block.textContent}`));
    return out;
  };

  it('removes the layout when every block of its only column is deleted, leaving one empty paragraph', () => {
    const state = stateOf(doc(columns([p('a')])));
    expect(texts(deleteBlocksOf(state, 'a'))).toEqual(['paragraph:']);
  });

  it('removes only the emptied column when others remain', () => {
    const state = stateOf(doc(p('x'), columns([p('a')], [p('b')])));
    expect(texts(deleteBlocksOf(state, 'a'))).toEqual(['paragraph:x', 'columnList:', 'column:', 'paragraph:b']);
  });

  it('removes a lone-column layout among other blocks without touching them', () => {
    const state = stateOf(doc(p('x'), columns([p('a')]), p('y')));
    expect(texts(deleteBlocksOf(state, 'a'))).toEqual(['paragraph:x', 'paragraph:y']);
  });

  it('in the stored form removes only an emptied column when the layout has others', () => {
    const ydoc = new Y.Doc();
    const fragment = ydoc.getXmlFragment('content');
    writeFragment(fragment, doc(columns([p('a')], [p('b')])));
    const layout = (fragment.get(0) as Y.XmlElement).get(0) as Y.XmlElement;
    const column = (layout.get(1) as Y.XmlElement).get(0) as Y.XmlElement;
    ydoc.transact(() => {
      column.delete(1, 1);
      cleanStoredColumns([column]);
    });
    const left: string[] = [];
    forEachBlock(readFragment(fragment), ({ block }) => void left.push(`${block.type.name}:${block.textContent}`));
    expect(left).toEqual(['columnList:', 'column:', 'paragraph:b']);
  });

  it('in the stored form deletes an emptied top-level group when the page has others', () => {
    const ydoc = new Y.Doc();
    const fragment = ydoc.getXmlFragment('content');
    writeFragment(fragment, doc(columns([p('a')])));
    const second = doc(p('other'));
    fragment.insert(1, [writeNode(second.child(0))]);
    const layout = (fragment.get(0) as Y.XmlElement).get(0) as Y.XmlElement;
    const column = (layout.get(1) as Y.XmlElement).get(0) as Y.XmlElement;
    ydoc.transact(() => {
      column.delete(1, 1);
      cleanStoredColumns([column]);
    });
    expect(fragment.length).toBe(1);
    expect(readFragment(fragment).textContent).toBe('other');
  });

  it('cleans the stored form after an operation emptied a column', () => {
    const ydoc = new Y.Doc();
    const fragment = ydoc.getXmlFragment('content');
    writeFragment(fragment, doc(columns([p('a')])));
    const layout = (fragment.get(0) as Y.XmlElement).get(0) as Y.XmlElement;
    const column = (layout.get(1) as Y.XmlElement).get(0) as Y.XmlElement;
    ydoc.transact(() => {
      column.delete(1, 1);
      cleanStoredColumns([column]);
    });
    expect(shape(readFragment(fragment))).toEqual(shape(doc(p(''))));
  });
});

describe('a caret inside the notation', () => {
  it('builds selections on the documents it makes', () => {
    const state = EditorState.create({ schema: pageSchema, doc: doc(p('one')) });
    expect(() => state.apply(state.tr.setSelection(TextSelection.create(state.doc, 4)))).not.toThrow();
    expect(callout('🔥', 'yellow', 'Hot').child(0).attrs).toMatchObject({ icon: '🔥', color: 'yellow' });
  });
});

describe('numbered list items', () => {
  it('continue the count with start null and restart at a number', () => {
    const page = doc(n.ol(null, 'a'), n.ol(null, 'b'), n.ol(7, 'c'), n.ol(null, 'd'), p('break'), n.ol(null, 'e'));
    expect([...listItemNumbers(page.child(0)).entries()]).toEqual([[0, 1], [1, 2], [2, 7], [3, 8], [5, 1]]);
  });
});

describe('column shares', () => {
  it.each([
    [[1, 3], [0.25, 0.75]],
    [[null, 2], [0.5, 0.5]],
    [[0, -1, null], [1 / 3, 1 / 3, 1 / 3]],
    [[2, null, 4], [2 / 9, 3 / 9, 4 / 9]],
  ])('%j share the row as %j', (widths, shares) => {
    columnShares(widths).forEach((share, index) => expect(share).toBeCloseTo(shares[index]));
  });
});

describe('block ids after local edits', () => {
  it('gives the second half of a split container a new id and leaves typing alone', () => {
    let state = EditorState.create({ schema: pageSchema, doc: doc(p('onetwo')), plugins: [blockIdPlugin()] });
    const firstId = state.doc.child(0).child(0).attrs.id;
    const split = state.tr.split(6, 2);
    expect(split.steps.some(mayChangeIds)).toBe(true);
    state = state.applyTransaction(split).state;
    const ids = [state.doc.child(0).child(0).attrs.id, state.doc.child(0).child(1).attrs.id];
    expect(ids[0]).toBe(firstId);
    expect(ids[1]).not.toBe(firstId);
    expect(ids[1]).toMatch(/^[A-Za-z0-9_-]{21}$/);
    expect(state.tr.insertText('x', 4).steps.some(mayChangeIds)).toBe(false);
  });

  it('leaves changes from the collaboration binding alone', () => {
    const state = EditorState.create({ schema: pageSchema, doc: doc(p('a')), plugins: [blockIdPlugin()] });
    const tr = state.tr.setNodeAttribute(1, 'id', null).setMeta(ySyncPluginKey, { isChangeOrigin: true });
    expect(state.applyTransaction(tr).state.doc.child(0).child(0).attrs.id).toBeNull();
  });
});

describe('the schema module in a worker', () => {
  it('loads and reads pages without a DOM', async () => {
    expect(typeof document).toBe('undefined');
    const module = await import('./index');
    const ydoc = new Y.Doc();
    module.writeFragment(module.pageFragment(ydoc), doc(p('hello')));
    expect(module.blockPlainText(module.readPage(ydoc).child(0).child(0).child(0))).toBe('hello');
  });
});

describe('column layouts under random deletions', () => {
  it('never leave a marker container without its child group', () => {
    const g = new Gen(seededRandom(3105));
    for (let round = 0; round < 200; round++) {
      const page = doc(p('x'), columns([p('a1'), p('a2')], [p('b1')], ...(g.chance(0.5) ? [[p('c1')]] : [])), p('y'));
      const state = EditorState.create({ schema: pageSchema, doc: page, plugins: [columnsNormalizePlugin()] });
      const from = g.int(1, page.content.size - 1);
      const to = g.int(from, page.content.size - 1);
      let selection: TextSelection;
      try {
        selection = TextSelection.create(state.doc, from, to);
      } catch {
        continue;
      }
      const next = state.applyTransaction(state.tr.setSelection(selection).deleteSelection()).state;
      expect(() => next.doc.check()).not.toThrow();
      forEachBlock(next.doc, ({ block, children }) => {
        if (block.type.name === 'columnList' || block.type.name === 'column') expect({ round, from, to, children: children !== null }).toEqual({ round, from, to, children: true });
      });
    }
  });
});
