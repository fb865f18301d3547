// @vitest-environment happy-dom
import { DOMParser, DOMSerializer, Slice, type Node as PMNode } from '@tiptap/pm/model';
import { EditorState, TextSelection } from '@tiptap/pm/state';
import { Transform } from '@tiptap/pm/transform';
import { EditorView } from '@tiptap/pm/view';
import { describe, expect, it } from 'vitest';
import { ySyncPlugin } from 'y-prosemirror';
import * as Y from 'yjs';
import { blockIdPlugin, COLOR_NAMES, forEachBlock, pageSchema, readFragment, watchForUnknownContent, writeFragment } from './index';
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
  fg,
  file,
  hl,
  hr,
  i,
  img,
  li,
  math,
  mention,
  ol,
  p,
  pageLink,
  quote,
  s,
  table,
  todo,
  toggle,
  u,
  c,
} from './test-notation';
import { Gen, randomPage, seededRandom } from './test-generator';

const toHtml = (node: PMNode): string => {
  const div = document.createElement('div');
  div.appendChild(DOMSerializer.fromSchema(pageSchema).serializeFragment(node.content));
  return div.innerHTML;
};
const fromHtml = (html: string): PMNode => {
  const div = document.createElement('div');
  div.innerHTML = html;
  return DOMParser.fromSchema(pageSchema).parse(div);
};
/** The first block of the parsed HTML of one block container. */
const blockFrom = (blockHtml: string): PMNode =>
  fromHtml(`<div data-node-type="blockGroup"><div data-node-type="blockContainer" data-id="x">${blockHtml}</div></div>`).child(0).child(0).child(0);

describe('the clipboard HTML form', () => {
  it('keeps every block type, inline node and mark through a round trip', () => {
    const page = doc(
      p('plain ', b('bold'), i('it'), s('gone'), u('under'), hl('green', 'hl'), fg('default', 'fg'), c('code'), a('https://e.com', 'link')),
      blk('heading', { level: 3, textAlign: 'center' }, 'Title'),
      li('bullet', { kids: [p('child')] }),
      ol(3, 'third'),
      todo(true, 'done'),
      toggle('fold', { kids: [p('inside')] }),
      quote('said'),
      callout('🔥', 'red', 'hot'),
      code('js', 'let  a\n\n  = 1;'),
      hr(),
      equation('e^{i\\pi}'),
      img({ src: 'https://e.com/a.png', alt: 'A', caption: 'cap', width: 320 }),
      file({ src: 'blob:' + 'a'.repeat(64), name: 'a.pdf', size: 12, mime: 'application/pdf' }),
      bookmark('https://e.com', { title: 'E', description: 'd', image: 'https://e.com/i.png', favicon: null }),
      pageLink('P1'),
      blk('database', { databaseId: 'D1' }),
      blk('canvasFrame', { frameId: 'F', pageId: 'P', title: 't', caption: 'c' }),
      blk('dailyTasks', { sources: 'all', day: '2026-02-03' }),
      columns({ width: 2, blocks: [p('left')] }, [p('right')]),
      table({ headerColumn: true, columnColors: '[{"text":"red","background":null}]' }, [
        [{ text: 'wide', attrs: { colspan: 2, colwidth: [100, 120], textAlign: 'right', backgroundColor: 'blue' } }],
        ['x', 'y'],
      ]),
      p(math('x'), br(), mention('P2'), date('2026-01-01')),
      blk('paragraph', {}, 'coloured', { containerAttrs: { textColor: 'red', backgroundColor: 'gray' } }),
    );
    expect(fromHtml(toHtml(page)).toJSON()).toEqual(page.toJSON());
  });

  it.each([
    ['a checked value other than "true" reads false', '<div data-content-type="checkListItem" data-checked="TRUE">x</div>', { checked: false }],
    ['a checked value "true" reads true', '<div data-content-type="checkListItem" data-checked="true">x</div>', { checked: true }],
    ['a level that is not a number reads level 1', '<div data-content-type="heading" data-level="x">x</div>', { level: 1 }],
    ['a missing attribute gives the default', '<div data-content-type="callout">x</div>', { icon: '💡', color: 'blue' }],
    ['a callout colour outside the palette gives the default', '<div data-content-type="callout" data-color="teal">x</div>', { color: 'blue' }],
    ['an attachment with an outside URL gets an empty src', '<div data-content-type="attachment" data-src="https://e.com/f.pdf"></div>', { src: '' }],
    ['an attachment name is cleaned and cut', `<div data-content-type="attachment" data-name="${'n'.repeat(300)}"></div>`, { name: 'n'.repeat(255) }],
    ['an image with a javascript: source gets an empty src', '<div data-content-type="image" data-src="javascript:alert(1)"></div>', { src: '' }],
    ['an image with a data: source gets an empty src', '<div data-content-type="image" data-src="data:image/png;base64,AAAA"></div>', { src: '' }],
    ['a bookmark with a javascript: address gets an empty url', '<div data-content-type="bookmark" data-url="javascript:alert(1)" data-favicon="data:x"></div>', { url: '', favicon: null }],
    ['a bookmark keeps its stored preview pictures', '<div data-content-type="bookmark" data-url="https://e.com" data-image="blob:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa" data-favicon="https://e.com/f.ico"></div>', { image: 'blob:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa', favicon: 'https://e.com/f.ico' }],
    ['a bookmark picture that is no image source reads null', '<div data-content-type="bookmark" data-image="javascript:x" data-favicon="blob:123"></div>', { image: null, favicon: null }],
    ['a callout keeps an icon-set icon', '<div data-content-type="callout" data-icon="lucide:flame:red">x</div>', { icon: 'lucide:flame:red' }],
    ['a callout keeps an uploaded icon', '<div data-content-type="callout" data-icon="blob:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">x</div>', { icon: 'blob:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa' }],
    ['a callout whose icon was removed stays without', '<div data-content-type="callout" data-icon="">x</div>', { icon: '' }],
    ['a callout icon that is no icon gives the default', '<div data-content-type="callout" data-icon="javascript:alert(1)">x</div>', { icon: '💡' }],
    ['a width that is not finite gives null', '<div data-content-type="image" data-width="Infinity"></div>', { width: null }],
  ])('%s', (_name, html, expected) => {
    expect(blockFrom(html).attrs).toMatchObject(expected);
  });

  it.each([
    ['a highlight without a colour reads as yellow', '<mark>x</mark>', 'highlight', { color: 'yellow' }],
    ['a highlight outside the palette reads as yellow', '<mark data-highlight-color="neon">x</mark>', 'highlight', { color: 'yellow' }],
    ['a text colour reads its colour', '<span data-text-color="pink">x</span>', 'textColor', { color: 'pink' }],
  ])('%s', (_name, inner, markName, expected) => {
    const text = blockFrom(`<div data-content-type="paragraph">${inner}</div>`).child(0);
    expect(text.marks.find((mark) => mark.type.name === markName)?.attrs).toEqual(expected);
  });

  it('always writes the mark colours, "default" included', () => {
    expect(toHtml(doc(p(fg('default', 'x'), hl('yellow', 'y'))))).toContain('<span data-text-color="default">x</span><mark data-highlight-color="yellow">y</mark>');
  });

  it('reads cell spans as decimal integers capped at the table limits and widths only when all are positive', () => {
    const tableNode = blockFrom(
      '<div data-content-type="table"><table><tbody><tr><td colspan="500" rowspan="0x10" data-colwidth="10,-1">a</td><th colspan="2" data-colwidth="10,20">b</th></tr></tbody></table></div>',
    );
    const [first, second] = [tableNode.child(0).child(0).attrs, tableNode.child(0).child(1).attrs];
    expect([first.colspan, first.rowspan, first.colwidth]).toEqual([100, 1, null]);
    expect([second.colspan, second.colwidth]).toEqual([2, [10, 20]]);
  });

  it.each([
    ['javascript:', '<a href="javascript:alert(1)">x</a>'],
    ['data:', '<a href="data:text/html,hi">x</a>'],
    ['vbscript:', '<a href=" vbscript:x">x</a>'],
  ])('drops a %s link and keeps its text', (_scheme, inner) => {
    const text = blockFrom(`<div data-content-type="paragraph">${inner}</div>`).child(0);
    expect(text.text).toBe('x');
    expect(text.marks).toEqual([]);
  });

  it('does not write an unsafe link address that reached the document', () => {
    const html = toHtml(doc(p(a('javascript:alert(1)', 'x'))));
    expect(html).not.toContain('javascript');
    expect(html).toContain('<a>x</a>');
  });

  it('writes no event handler attributes from attribute values', () => {
    const html = toHtml(doc(img({ src: 'https://e.com/a.png', alt: '" onerror="alert(1)' })));
    const div = document.createElement('div');
    div.innerHTML = html;
    const element = div.querySelector('[data-content-type="image"]')!;
    expect(element.getAttribute('onerror')).toBeNull();
    expect(element.getAttribute('data-alt')).toBe('" onerror="alert(1)');
  });
});

describe('block ids', () => {
  it('keeps the id of a pasted container once and gives the copy a new 21-character id', () => {
    const page = doc(p('first'), p('second'));
    const originalId = page.child(0).child(0).attrs.id as string;
    let state = EditorState.create({ schema: pageSchema, doc: page, plugins: [blockIdPlugin()] });
    const pasted = fromHtml(toHtml(doc(p('first'))).replace(/data-id="[^"]+"/, `data-id="${originalId}"`));
    const end = state.doc.content.size - 2;
    state = state.apply(state.tr.setSelection(TextSelection.create(state.doc, end)));
    const tr = state.tr.replaceSelection(new Slice(pasted.child(0).content, 0, 0));
    state = state.applyTransaction(tr).state;
    const ids: string[] = [];
    forEachBlock(state.doc, ({ container }) => void ids.push(container.attrs.id));
    expect(ids[0]).toBe(originalId);
    expect(ids.filter((id) => id === originalId)).toHaveLength(1);
    expect(new Set(ids).size).toBe(ids.length);
    for (const id of ids) expect(id).toMatch(/^[A-Za-z0-9_-]{21}$/);
  });

  it('gives a container without an id a fresh one', () => {
    let state = EditorState.create({ schema: pageSchema, doc: doc(p('a')), plugins: [blockIdPlugin()] });
    state = state.applyTransaction(state.tr.setNodeAttribute(1, 'id', null)).state;
    expect(state.doc.child(0).child(0).attrs.id).toMatch(/^[A-Za-z0-9_-]{21}$/);
  });
});

describe('content of a newer version under the editor binding', () => {
  /** A local page, and an update from another device that adds an element this version does not know. */
  function setUp() {
    const local = new Y.Doc();
    const fragment = local.getXmlFragment('content');
    writeFragment(fragment, doc(p('kept')));
    const remote = new Y.Doc();
    Y.applyUpdate(remote, Y.encodeStateAsUpdate(local));
    const future = new Y.XmlElement('blockContainer');
    future.insert(0, [new Y.XmlElement('futureBlock')]);
    (remote.getXmlFragment('content').get(0) as Y.XmlElement).insert(1, [future]);
    const update = Y.encodeStateAsUpdate(remote, Y.encodeStateVector(local));
    const control = new Y.Doc();
    Y.applyUpdate(control, Y.encodeStateAsUpdate(local));
    Y.applyUpdate(control, update);
    return { local, fragment, update, expected: Y.encodeStateAsUpdate(control) };
  }
  const openEditor = (fragment: Y.XmlFragment) =>
    new EditorView(document.createElement('div'), { state: EditorState.create({ schema: pageSchema, plugins: [ySyncPlugin(fragment)] }) });

  it('closes the editor and keeps the stored state when such content arrives while it is open', () => {
    const { local, fragment, update, expected } = setUp();
    const notices: string[][] = [];
    let view: EditorView | null = null;
    // Registered before the binding, so it runs first.
    watchForUnknownContent(fragment, (found) => {
      notices.push(found.nodes);
      view?.destroy();
      view = null;
    });
    view = openEditor(fragment);
    Y.applyUpdate(local, update);
    expect(notices).toEqual([['futureBlock']]);
    expect(view).toBeNull();
    expect(Y.encodeStateAsUpdate(local)).toEqual(expected);
  });

  it('would lose that content to the binding without the check', () => {
    const { local, fragment, update, expected } = setUp();
    const view = openEditor(fragment);
    Y.applyUpdate(local, update);
    expect(Y.encodeStateAsUpdate(local)).not.toEqual(expected);
    view.destroy();
  });
});

describe('generated documents', () => {
  /** Adds what Markdown cannot carry but the clipboard and the stored form must: colours and alignment. */
  function decorated(g: Gen, page: PMNode): PMNode {
    const transform = new Transform(page);
    forEachBlock(page, ({ container, block, pos }) => {
      if (g.chance(0.2)) transform.setNodeAttribute(pos, 'textColor', g.pick(COLOR_NAMES));
      if (g.chance(0.2)) transform.setNodeAttribute(pos, 'backgroundColor', g.pick(COLOR_NAMES));
      if ('textAlign' in block.attrs && g.chance(0.3)) transform.setNodeAttribute(pos + 1, 'textAlign', g.pick(['center', 'right', 'justify']));
      void container;
    });
    return transform.doc;
  }

  it('keep every node, mark and attribute through the clipboard HTML', () => {
    const g = new Gen(seededRandom(6101));
    for (let round = 0; round < 150; round++) {
      const page = decorated(g, randomPage(g));
      expect(fromHtml(toHtml(page)).toJSON()).toEqual(page.toJSON());
    }
  });

  it('keep every node, mark and attribute through the stored form', () => {
    const g = new Gen(seededRandom(4109));
    for (let round = 0; round < 150; round++) {
      const page = decorated(g, randomPage(g));
      const ydoc = new Y.Doc();
      writeFragment(ydoc.getXmlFragment('content'), page);
      expect(readFragment(ydoc.getXmlFragment('content')).toJSON()).toEqual(page.toJSON());
    }
  });
});

describe('watching a fragment for content of a newer version', () => {
  it('reports an unknown element inserted deep inside the page and an unknown mark applied to text', () => {
    const ydoc = new Y.Doc();
    const fragment = ydoc.getXmlFragment('content');
    writeFragment(fragment, doc(p('text'), li('item', n.kids(p('child')))));
    const found: unknown[] = [];
    watchForUnknownContent(fragment, (unknown) => found.push(unknown));
    const childGroup = ((fragment.get(0) as Y.XmlElement).get(1) as Y.XmlElement).get(1) as Y.XmlElement;
    const future = new Y.XmlElement('blockContainer');
    future.insert(0, [new Y.XmlElement('futureBlock')]);
    childGroup.insert(1, [future]);
    const text = (((fragment.get(0) as Y.XmlElement).get(0) as Y.XmlElement).get(0) as Y.XmlElement).get(0) as Y.XmlText;
    text.format(0, 2, { sparkle: {} });
    text.insert(0, 'ok', { bold: {} });
    expect(found).toEqual([{ nodes: ['futureBlock'], marks: [] }, { nodes: [], marks: ['sparkle'] }, { nodes: [], marks: ['sparkle'] }]);
  });
});
