import * as Y from 'yjs';
import { describe, expect, it } from 'vitest';
import { link, mention, p, withId, writeBlocks, type BlockSpec, type InlineSpec } from '../../../store/search/testing/page-fixture';
import { LINK_ORIGIN, linkMention, undoLink } from './link-mention';
import { holdWrite } from '../../../documents/held-writes';

function docWith(...blocks: BlockSpec[]): Y.Doc {
  const doc = new Y.Doc();
  writeBlocks(doc, blocks);
  return doc;
}

/** The first block's inline content: text runs as [text, formatting] and mentions as {mention}. */
function inline(doc: Y.Doc, blockId = 'b1'): unknown[] {
  const container = doc
    .getXmlFragment('content')
    .createTreeWalker((node) => node instanceof Y.XmlElement && node.nodeName === 'blockContainer' && node.getAttribute('id') === blockId)
    .next().value as Y.XmlElement;
  const paragraph = container.get(0) as Y.XmlElement;
  return paragraph.toArray().map((child) =>
    child instanceof Y.XmlText
      ? (child.toDelta() as { insert: string; attributes?: object }[]).map((op) => [op.insert, op.attributes ?? {}])
      : { mention: (child as Y.XmlElement).getAttribute('pageId') },
  );
}

const bold = (doc: Y.Doc, text: string) => {
  // Bold on a word of the first text, as the editor stores a mark.
  const node = inlineTexts(doc)[0];
  const plain = (node.toDelta() as { insert: string }[]).map((op) => op.insert).join('');
  const at = plain.indexOf(text);
  node.format(at, text.length, { bold: true });
};
const inlineTexts = (doc: Y.Doc) =>
  [...doc.getXmlFragment('content').createTreeWalker((node) => node instanceof Y.XmlText)] as unknown as Y.XmlText[];

describe('linking a mention', () => {
  it('makes a write the editor holds back first, then links in the text it wrote', () => {
    const doc = docWith(withId('b1', p('see notes')));
    // The held write puts the title into the text, as an edit the editor has not written yet.
    holdWrite(doc, () => (inlineTexts(doc)[0] as Y.XmlText).insert(3, ' project alpha'));
    expect(linkMention(doc, 'b1', 'Project Alpha', 'T')).not.toBeNull();
    expect(inline(doc)).toEqual([[['see ', {}]], { mention: 'T' }, [[' notes', {}]]]);
  });

  it('cuts the title out of the text and keeps the formatting on both sides', () => {
    const doc = docWith(withId('b1', p('see project alpha notes')));
    bold(doc, 'see');
    bold(doc, 'notes');
    const origins: unknown[] = [];
    doc.on('afterTransaction', (tr: Y.Transaction) => origins.push(tr.origin));
    const made = linkMention(doc, 'b1', 'Project Alpha', 'T');
    expect(made).not.toBeNull();
    expect(inline(doc)).toEqual([
      [['see', { bold: true }], [' ', {}]],
      { mention: 'T' },
      [[' ', {}], ['notes', { bold: true }]],
    ]);
    expect(origins).toEqual([LINK_ORIGIN]);
  });

  it.each<[string, InlineSpec[], unknown[]]>([
    ['at the start of the text', ['Project Alpha rocks'], [{ mention: 'T' }, [[' rocks', {}]]]],
    ['at the end of the text', ['about project alpha'], [[['about ', {}]], { mention: 'T' }]],
    ['with accents and case folded', ['see PROJÉCT alpha'], [[['see ', {}]], { mention: 'T' }]],
    ['after a link that spells the title', [link('project alpha', 'https://a.example'), ' and project alpha'], [
      [['project alpha', { link: { href: 'https://a.example' } }], [' and ', {}]],
      { mention: 'T' },
    ]],
  ])('links the title %s', (_, content, expected) => {
    const doc = docWith(withId('b1', p(...content)));
    expect(linkMention(doc, 'b1', 'Project Alpha', 'T')).not.toBeNull();
    expect(inline(doc)).toEqual(expected);
  });

  it.each<[string, BlockSpec[]]>([
    ['only inside a link', [withId('b1', p(link('see project alpha', 'https://a.example')))]],
    ['only in a nested child block', [{ ...withId('b1', p('parent')), children: [withId('b2', p('project alpha'))] }]],
    ['with words apart', [withId('b1', p('project beta alpha'))]],
    ['in a block that is gone', [withId('other', p('project alpha'))]],
  ])('finds nothing when the title is %s', (_, blocks) => {
    const doc = docWith(...blocks);
    const before = JSON.stringify(doc.getXmlFragment('content').toJSON());
    expect(linkMention(doc, 'b1', 'Project Alpha', 'T')).toBeNull();
    expect(JSON.stringify(doc.getXmlFragment('content').toJSON())).toBe(before);
  });

  it('never converts inline code', () => {
    const doc = docWith(withId('b1', p('run project alpha now')));
    const text = inlineTexts(doc)[0];
    text.format(4, 13, { code: true });
    expect(linkMention(doc, 'b1', 'Project Alpha', 'T')).toBeNull();
  });
});

describe('undoing a link', () => {
  it('puts the text back into one text node, formatting and all', () => {
    const doc = docWith(withId('b1', p('see project alpha notes')));
    bold(doc, 'alpha');
    const made = linkMention(doc, 'b1', 'Project Alpha', 'T')!;
    expect(undoLink(made)).toBe(true);
    expect(inline(doc)).toEqual([[['see project ', {}], ['alpha', { bold: true }], [' notes', {}]]]);
  });

  it('puts the text back where the mention stood alone between other inline nodes', () => {
    const doc = docWith(withId('b1', p(mention('X'), 'project alpha', mention('Y'))));
    const made = linkMention(doc, 'b1', 'Project Alpha', 'T')!;
    expect(inline(doc)).toEqual([{ mention: 'X' }, { mention: 'T' }, { mention: 'Y' }]);
    expect(undoLink(made)).toBe(true);
    expect(inline(doc)).toEqual([{ mention: 'X' }, [['project alpha', {}]], { mention: 'Y' }]);
  });

  it.each<[string, (made: NonNullable<ReturnType<typeof linkMention>>) => void]>([
    ['the mention was deleted', (made) => (made.mention.parent as Y.XmlElement).delete(1, 1)],
    ['the block was deleted', (made) => made.doc.getXmlFragment('content').delete(0, 1)],
    ['the mention points elsewhere', (made) => made.mention.setAttribute('pageId', 'other')],
  ])('refuses when %s', (_, edit) => {
    const doc = docWith(withId('b1', p('see project alpha notes')));
    const made = linkMention(doc, 'b1', 'Project Alpha', 'T')!;
    edit(made);
    const before = JSON.stringify(doc.getXmlFragment('content').toJSON());
    expect(undoLink(made)).toBe(false);
    expect(JSON.stringify(doc.getXmlFragment('content').toJSON())).toBe(before);
  });
});
