import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { openRefs, plainRefsOf, rewriteRefs, sealRefs, sealedRefsOf } from './blob-refs';

const h = (c: string) => c.repeat(64);

function page(): Y.Doc {
  const doc = new Y.Doc();
  const fragment = doc.getXmlFragment('content');
  const image = new Y.XmlElement('image');
  image.setAttribute('src', 'blob:' + h('a'));
  const paragraph = new Y.XmlElement('paragraph');
  const words = new Y.XmlText();
  words.insert(0, 'see blob:' + h('b') + ' and eblob:' + h('c'), { link: { href: 'blob:' + h('a') } });
  paragraph.insert(0, [words]);
  fragment.insert(0, [image, paragraph]);
  doc.getMap('meta').set('cover', { url: 'x blob:' + h('b') });
  doc.getArray('files').push(['blob:' + h('a')]);
  return doc;
}

describe('file references in content', () => {
  it('finds plain references without those inside sealed ones, and sealed ones apart', () => {
    const state = Y.encodeStateAsUpdate(page());
    expect([...plainRefsOf(state)].sort()).toEqual([h('a'), h('b')]);
    expect([...sealedRefsOf(state)]).toEqual([h('c')]);
  });

  it('rewrites references inside every kind of text of a copy read from bytes, and back', () => {
    const copy = new Y.Doc();
    Y.applyUpdate(copy, Y.encodeStateAsUpdate(page()));
    rewriteRefs(copy, sealRefs(new Map([[h('a'), h('1')], [h('b'), h('2')]])));
    const sealed = Y.encodeStateAsUpdate(copy);
    expect(plainRefsOf(sealed).size).toBe(0);
    expect([...sealedRefsOf(sealed)].sort()).toEqual([h('1'), h('2'), h('c')]);

    const back = new Y.Doc();
    Y.applyUpdate(back, sealed);
    rewriteRefs(back, openRefs(new Map([[h('1'), h('a')], [h('2'), h('b')]])));
    const image = back.getXmlFragment('content').get(0) as Y.XmlElement;
    expect(image.getAttribute('src')).toBe('blob:' + h('a'));
    expect((back.getXmlFragment('content').get(1) as Y.XmlElement).get(0).toString()).toContain('see blob:' + h('b') + ' and eblob:' + h('c'));
    expect(back.getMap('meta').get('cover')).toEqual({ url: 'x blob:' + h('b') });
    expect(back.getArray('files').toArray()).toEqual(['blob:' + h('a')]);
  });
});
