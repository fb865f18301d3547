// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { DOMParser as PMDOMParser, Fragment, Slice } from '@tiptap/pm/model';
import { a, b, blk, columns, database, doc, kids, p, shape, table, h, li } from '../schema/test-notation';
import { stateOf } from './testing/driver';
import { allBlocks, pageSchema } from '../schema';
import { createHash } from 'node:crypto';
import { clampNotice, copiedSlice, copyText, placePasted, runPastePlan, sliceDoc, uploadFiles } from './clipboard';
import { UploadSizeError, memoryStorage, type EditorContext } from './editor-context';
import { checkSlice, looksLikeMarkdown, parseTsv, planPaste, tsvTable } from './paste';
import { clipboardInput } from './testing/clipboard-input';

const input = clipboardInput;

const outline = (node: import('@tiptap/pm/model').Node) =>
  allBlocks(node).map(({ block }) => block.type.name + ': ' + block.textContent);

/** A stand-in for the editor view: state and dispatch, which is all the paste steps use. */
function viewOf(page: import('@tiptap/pm/model').Node) {
  let state = stateOf(page);
  const view = {
    get state() {
      return state;
    },
    dispatch: (tr: import('@tiptap/pm/state').Transaction) => void (state = state.apply(tr)),
    isDestroyed: false,
  } as unknown as import('@tiptap/pm/view').EditorView;
  return { view, doc: () => state.doc };
}

describe('the paste steps', () => {
  it('inserts plain text unchanged inside a code block, whatever else is on the clipboard', () => {
    expect(planPaste(input({ inCode: true, text: '**x**\n\ty', html: '<b>x</b>' }))).toEqual({ kind: 'code-text', text: '**x**\n\ty' });
  });

  it("takes the editor's own slice when the HTML carries its marker, unless the paste is plain", () => {
    const html = '<div data-pm-slice="1 1 []"><p>x</p></div>';
    expect(planPaste(input({ html, text: 'x' }))?.kind).toBe('own-slice');
    expect(planPaste(input({ html, text: 'x', plain: true }))?.kind).toBe('blocks');
  });

  it('links the selected text when a web address is pasted over it', () => {
    expect(planPaste(input({ text: 'https://example.com/a', textSelected: true }))).toEqual({
      kind: 'link-selection',
      href: 'https://example.com/a',
    });
    expect(planPaste(input({ text: 'javascript:alert(1)', textSelected: true }))?.kind).toBe('blocks');
  });

  it('uploads files when the clipboard holds no HTML and no text but their names', () => {
    const file = new File(['x'], 'photo.png', { type: 'image/png' });
    expect(planPaste(input({ files: [file], text: 'photo.png' }))?.kind).toBe('files');
    expect(planPaste(input({ files: [file], text: 'a caption' }))?.kind).toBe('blocks');
  });

  it('pastes a lone web address as linked text', () => {
    expect(planPaste(input({ text: ' https://example.com ' }))).toEqual({ kind: 'linked-text', url: 'https://example.com' });
  });

  it('pastes one tab-separated row of three cells as text, two rows as a table padded to the widest', () => {
    const one = planPaste(input({ text: 'a\tb\tc' }));
    expect(one?.kind === 'blocks' && outline(one.doc)).toEqual(['paragraph: a\tb\tc']);
    const two = planPaste(input({ text: 'a\tb\tc\nd\te' }));
    expect(two?.kind === 'blocks' && shape(two.doc)).toEqual(
      shape(doc(table({ headerRow: false }, [['a', 'b', 'c'], ['d', 'e', '']]))),
    );
  });

  it('makes one row a table when pasting into a table', () => {
    expect(tsvTable('a\tb', true)).toEqual([['a', 'b']]);
    expect(tsvTable('a\tb', false)).toBeNull();
  });

  it('reads quoted cells as TSV does: tabs, newlines and doubled quotes inside', () => {
    expect(parseTsv('"a\tb"\t"say ""hi"""\n"two\nlines"\tz')).toEqual([
      ['a\tb', 'say "hi"'],
      ['two\nlines', 'z'],
    ]);
  });

  it('does not make a table of rows that all start empty', () => {
    expect(tsvTable('\ta\n\tb', false)).toBeNull();
  });

  it('converts text that looks like Markdown, "**x**" as bold', () => {
    const plan = planPaste(input({ text: '**x**' }));
    expect(plan?.kind === 'blocks' && shape(plan.doc)).toEqual(shape(doc(p(b('x')))));
  });

  it('tells Markdown from prose', () => {
    for (const text of ['# Title', '- item', '1. one', '```js', '> quoted', '$$', '| a | b |', '---', 'a **b** c', 'see [x](https://e.com)', '![i](a.png)']) {
      expect(looksLikeMarkdown(text), text).toBe(true);
    }
    for (const text of ['Just a sentence.', 'a * b * c', '2 - 1 = 1', 'file_name_here']) {
      expect(looksLikeMarkdown(text), text).toBe(false);
    }
  });

  it('makes paragraphs of other text: blank lines part them, single newlines break lines, no-break spaces are spaces', () => {
    const plan = planPaste(input({ text: 'one\ntwo\n\nthree\u00a0four' }));
    expect(plan?.kind === 'blocks' && outline(plan.doc)).toEqual(['paragraph: onetwo', 'paragraph: three four']);
  });

  it('uses HTML from other applications, dropping empty paragraphs', () => {
    const plan = planPaste(input({ html: '<h2>Title</h2><p></p><ul><li>item</li></ul>', text: 'Title\n\nitem' }));
    expect(plan?.kind === 'blocks' && outline(plan.doc)).toEqual(['heading: Title', 'bulletListItem: item']);
  });

  it('takes the Markdown text when the HTML gives only plain paragraphs', () => {
    const plan = planPaste(input({ html: '<p># Title</p>', text: '# Title' }));
    expect(plan?.kind === 'blocks' && outline(plan.doc)).toEqual(['heading: Title']);
  });

  it('ignores the coloured HTML of a code editor that marks its clipboard data', () => {
    const plan = planPaste(input({ html: '<div><span style="color:red">const</span> x</div>', text: 'const x', types: ['text/plain', 'text/html', 'vscode-editor-data'] }));
    expect(plan?.kind === 'blocks' && outline(plan.doc)).toEqual(['paragraph: const x']);
  });

  it('tells how much of a table too large was kept', () => {
    expect(clampNotice({ cutRows: 200, cutColumns: 0 })).toBe('Pasted the first 1,000 rows of 1,200');
    expect(clampNotice({ cutRows: 5, cutColumns: 20 })).toBe('Pasted the first 1,000 rows of 1,005 and the first 100 columns of 120');
    expect(clampNotice({ cutRows: 0, cutColumns: 0 })).toBeNull();
    expect(clampNotice({ cutRows: 1, cutColumns: 0 }, 1)).toBe('Pasted the first 1 row of 2');
  });
});

describe('hostile pasted HTML', () => {
  /** What ProseMirror makes of HTML that claims to be the editor's own, before our checks. */
  function parsedSlice(html: string): Slice {
    const element = document.createElement('div');
    element.innerHTML = html;
    return PMDOMParser.fromSchema(pageSchema).parseSlice(element);
  }

  it('keeps a forged slice marker from smuggling attributes past the schema', () => {
    // A forged context can give wrapper nodes any attributes at all; build such a slice directly.
    const container = pageSchema.nodes.blockContainer.create(
      { id: 'x', textColor: '" onclick="alert(1)', backgroundColor: 'url(javascript:1)' },
      pageSchema.nodes.image.create({ src: 'javascript:alert(1)', width: 'wide' as unknown as number }),
    );
    const cell = pageSchema.nodes.tableCell.create({ colspan: 5000, rowspan: -3, colwidth: [10, -1] });
    const checked = checkSlice(new Slice(Fragment.from([container, pageSchema.nodes.table.create(null, pageSchema.nodes.tableRow.create(null, cell))]), 0, 0));
    const outer = checked.content.child(0);
    expect(outer.attrs).toEqual({ id: 'x', textColor: null, backgroundColor: null });
    expect(outer.child(0).attrs).toMatchObject({ src: '', width: null });
    const checkedCell = checked.content.child(1).child(0).child(0);
    expect(checkedCell.attrs).toMatchObject({ colspan: 100, rowspan: 1, colwidth: null });
  });

  it('keeps only an emoji as the icon of a pasted callout', () => {
    const callout = (icon: string) => pageSchema.nodes.callout.create({ icon, color: 'neon' });
    const checked = checkSlice(new Slice(Fragment.from([callout('<img src=x onerror=alert(1)>'), callout('🔥')]), 0, 0));
    expect([checked.content.child(0).attrs, checked.content.child(1).attrs]).toEqual([
      { textAlign: 'left', icon: '💡', color: 'blue' },
      { textAlign: 'left', icon: '🔥', color: 'blue' },
    ]);
  });

  it('drops javascript: links and unknown colours from marks', () => {
    const text = pageSchema.text('x', [
      pageSchema.marks.link.create({ href: 'javascript:alert(1)' }),
      pageSchema.marks.highlight.create({ color: 'expression(alert(1))' }),
    ]);
    const checked = checkSlice(new Slice(Fragment.from(text), 0, 0)).content.child(0);
    expect(checked.marks.map((mark) => [mark.type.name, mark.attrs])).toEqual([['highlight', { color: 'yellow' }]]);
  });

  it('reads no event handlers, scripts or script links out of pasted HTML', () => {
    const slice = checkSlice(
      parsedSlice(
        '<div data-node-type="blockContainer" data-id="a"><div data-content-type="paragraph" onclick="alert(1)">' +
          '<a href="javascript:alert(1)">x</a><script>alert(1)</script></div></div>' +
          '<div data-node-type="blockContainer"><div data-content-type="image" data-src="javascript:alert(1)"></div></div>',
      ),
    );
    const json = JSON.stringify(slice.toJSON());
    expect(json).not.toMatch(/javascript|onclick|script/);
    expect(json).toContain('"text":"x"');
  });
});

describe('copying', () => {
  const sliceOf = (node: import('@tiptap/pm/model').Node, from: number, to: number) => node.slice(from, to, true);

  it('copies unmarked text inside one block as that text', () => {
    const page = doc(p('hello world'));
    expect(copyText(sliceOf(page, 3, 8))).toBe('hello');
  });

  it('copies blocks as Markdown, links whose text is their address written bare', () => {
    const page = doc(h(1, 'Title'), li('item ', b('bold')), p(a('https://e.com', 'https://e.com')));
    expect(copyText(sliceOf(page, 0, page.content.size))).toBe('# Title\n\n- item **bold**\n\nhttps://e.com\n');
  });

  it('gives Markdown of marked text inside one block', () => {
    const page = doc(p('a ', b('bold'), ' c'));
    expect(copyText(sliceOf(page, 3, page.content.size - 3))).toBe('a **bold** c\n');
  });

  it('copies a selection inside one table cell as a paragraph of its content', () => {
    const page = doc(table({}, [[['a', b('bc')], 'd']]));
    let cellStart = 0;
    page.descendants((node, pos) => {
      if (node.type.name === 'tableCell' && cellStart === 0) cellStart = pos + 1;
      return cellStart === 0;
    });
    // A selection's content keeps its parents, as the view copies it.
    const copied = copiedSlice(page.slice(cellStart, cellStart + 3, true), pageSchema);
    expect(copied.content.childCount).toBe(1);
    expect(copied.content.child(0).type.name).toBe('paragraph');
    expect(copied.content.child(0).textContent).toBe('abc');
  });

  it('builds a page of the copied blocks for the converters', () => {
    const page = doc(p('one'), p('two'));
    expect(allBlocks(sliceDoc(sliceOf(page, 0, page.content.size))).map(({ block }) => block.textContent)).toEqual(['one', 'two']);
  });
});

describe('pasted files', () => {
  const context = (callbacks: EditorContext['callbacks']): EditorContext => ({
    doc: null,
    fragment: null,
    pageKey: 'k',
    storage: memoryStorage(),
    callbacks,
  });
  const src = 'blob:' + 'a'.repeat(64);

  it('puts an image into an image block named after the file', async () => {
    const blocks = await uploadFiles([new File(['x'], 'Holiday.photo.jpg', { type: 'image/jpeg' })], context({ uploadImage: async () => ({ src }) }), pageSchema);
    expect(blocks.map((c) => [c.child(0).type.name, c.child(0).attrs.src, c.child(0).attrs.alt])).toEqual([['image', src, 'Holiday.photo']]);
  });

  it('attaches an image whose upload fails for its size as a file instead', async () => {
    const blocks = await uploadFiles(
      [new File(['x'], 'huge.png', { type: 'image/png' })],
      context({
        uploadImage: async () => {
          throw new UploadSizeError();
        },
        uploadFile: async (file) => ({ src, size: 1, mime: file.type }),
      }),
      pageSchema,
    );
    expect(blocks.map((c) => [c.child(0).type.name, c.child(0).attrs.name, c.child(0).attrs.mime])).toEqual([['attachment', 'huge.png', 'image/png']]);
  });

  it('tells the person when an upload fails for another reason, and goes on with the next file', async () => {
    const notices: string[] = [];
    const blocks = await uploadFiles(
      [new File(['x'], 'a.pdf', { type: 'application/pdf' }), new File(['y'], 'b.txt', { type: 'text/plain' })],
      context({
        uploadFile: async (file) => {
          if (file.name === 'a.pdf') throw new Error('Storage is full.');
          return { src };
        },
        onNotice: (text) => notices.push(text),
      }),
      pageSchema,
    );
    expect(notices).toEqual(['Storage is full.']);
    expect(blocks.map((c) => c.child(0).attrs.name)).toEqual(['b.txt']);
  });

  it('cleans the names of attached files', async () => {
    const blocks = await uploadFiles(
      [new File(['x'], 'evil\u202egnp.exe', { type: 'application/octet-stream' })],
      context({ uploadFile: async () => ({ src }) }),
      pageSchema,
    );
    expect(blocks[0].child(0).attrs.name).toBe('evilgnp.exe');
  });
});

describe('placing pasted blocks', () => {
  const blocksOf = (page: import('@tiptap/pm/model').Node) => {
    const out: import('@tiptap/pm/model').Node[] = [];
    page.child(0).forEach((container) => out.push(container));
    return out;
  };

  it('replaces an empty paragraph with the blocks', () => {
    const state = stateOf(doc(p('a'), p('|')));
    const tr = state.tr;
    placePasted(tr, blocksOf(doc(h(1, 'x'), p('y'))));
    expect(shape(tr.doc)).toEqual(shape(doc(p('a'), h(1, 'x'), p('y'))));
  });

  it('splits a block at the caret around the blocks', () => {
    const state = stateOf(doc(p('ab|cd')));
    const tr = state.tr;
    placePasted(tr, blocksOf(doc(h(1, 'x'))));
    expect(allBlocks(tr.doc).map(({ block }) => block.type.name + ': ' + block.textContent)).toEqual(['paragraph: ab', 'heading: x', 'paragraph: cd']);
  });

  it('puts database blocks pasted inside a column after the layout, the rest at the caret', () => {
    const state = stateOf(doc(columns([p('|')], [p('b')]), p('after')));
    const tr = state.tr;
    placePasted(tr, blocksOf(doc(p('text'), database('db1'))));
    expect(allBlocks(tr.doc).map(({ block, depth }) => '  '.repeat(depth) + block.type.name + ': ' + block.textContent)).toEqual([
      'columnList: ',
      '  column: ',
      '    paragraph: text',
      '  column: ',
      '    paragraph: b',
      'database: ',
      'paragraph: after',
    ]);
  });

  const indented = (node: import('@tiptap/pm/model').Node) =>
    allBlocks(node).map(({ block, depth }) => '  '.repeat(depth) + block.type.name + ': ' + block.textContent);

  it('puts a block holding a database deeper down after the layout too', () => {
    const tr = stateOf(doc(columns([p('|')], [p('b')]))).tr;
    placePasted(tr, blocksOf(doc(p('text', kids(database('db1'))), p('plain'))));
    expect(indented(tr.doc)).toEqual(['columnList: ', '  column: ', '    paragraph: plain', '  column: ', '    paragraph: b', 'paragraph: text', '  database: ']);
  });

  it('takes daily tasks and canvas frames out of a pasted layout, after it', () => {
    const tr = stateOf(doc(p('|'))).tr;
    placePasted(tr, blocksOf(doc(columns([p('l'), blk('dailyTasks', {})], [blk('canvasFrame', { frameId: 'f' }), p('r')]))));
    expect(indented(tr.doc)).toEqual(['columnList: ', '  column: ', '    paragraph: l', '  column: ', '    paragraph: r', 'dailyTasks: ', 'canvasFrame: ']);
  });

  it("puts a database of the editor's own copied blocks after the layout it is pasted into", () => {
    const { view, doc: current } = viewOf(doc(columns([p('|')], [p('b')]), p('after')));
    const copied = doc(p('x'), database('db1'));
    const slice = copied.slice(1, copied.content.size - 1);
    const context: EditorContext = { doc: null, fragment: null, pageKey: 'k', callbacks: {}, storage: memoryStorage() };
    runPastePlan(view, { kind: 'own-slice' }, slice, context);
    expect(indented(current())).toEqual(['columnList: ', '  column: ', '    paragraph: x', '  column: ', '    paragraph: b', 'database: ', 'paragraph: after']);
  });
});

describe('pasted data: images', () => {
  const png = 'iVBORw0KGgo=';
  const html = `<p>before</p><img src="data:image/png;base64,${png}" alt="dot"><p>after</p>`;
  const ref = 'blob:' + createHash('sha256').update(Buffer.from(png, 'base64')).digest('hex');

  it('names each image by the blob it will be stored under', () => {
    const plan = planPaste(input({ html, canStoreImages: true }));
    expect(plan?.kind === 'blocks' && plan.images?.map((image) => [image.ref, image.mime, image.bytes.length])).toEqual([[ref, 'image/png', 8]]);
    expect(plan?.kind === 'blocks' && outline(plan.doc)).toEqual(['paragraph: before', 'image: ', 'paragraph: after']);
  });

  it('stores the image through the upload before the blocks go in', async () => {
    const uploaded: File[] = [];
    const uploadImage = async (file: File) => (uploaded.push(file), { src: 'blob:' + 'f'.repeat(64) });
    const context: EditorContext = { doc: null, fragment: null, pageKey: 'k', callbacks: { uploadImage }, storage: memoryStorage() };
    const { view, doc: current } = viewOf(doc(p('|')));
    await runPastePlan(view, planPaste(input({ html, canStoreImages: true }))!, Slice.empty, context);
    expect(uploaded.map((file) => [file.type, file.size])).toEqual([['image/png', 8]]);
    expect(allBlocks(current()).map(({ block }) => [block.type.name, block.attrs.src ?? block.textContent])).toEqual([
      ['paragraph', 'before'],
      ['image', 'blob:' + 'f'.repeat(64)],
      ['paragraph', 'after'],
    ]);
  });

  it('keeps the alt text and tells why when the image cannot be stored', async () => {
    const notices: string[] = [];
    const uploadImage = async () => {
      throw new UploadSizeError('Too big.');
    };
    const context: EditorContext = { doc: null, fragment: null, pageKey: 'k', callbacks: { uploadImage, onNotice: (text) => void notices.push(text) }, storage: memoryStorage() };
    const { view, doc: current } = viewOf(doc(p('|')));
    await runPastePlan(view, planPaste(input({ html, canStoreImages: true }))!, Slice.empty, context);
    expect(outline(current())).toEqual(['paragraph: before', 'paragraph: dot', 'paragraph: after']);
    expect(notices).toEqual(['Too big.']);
  });

  it('tells the person when nothing can store images', async () => {
    const notices: string[] = [];
    const context: EditorContext = { doc: null, fragment: null, pageKey: 'k', callbacks: { onNotice: (text) => void notices.push(text) }, storage: memoryStorage() };
    const { view, doc: current } = viewOf(doc(p('|')));
    await runPastePlan(view, planPaste(input({ html }))!, Slice.empty, context);
    expect(outline(current())).toEqual(['paragraph: before', 'paragraph: dot', 'paragraph: after']);
    expect(notices).toEqual(["1 pasted image was left out: images can't be stored here."]);
  });
});

