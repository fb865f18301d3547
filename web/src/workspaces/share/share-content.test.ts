import { describe, expect, it } from 'vitest';
import type { Node as PMNode } from '@tiptap/pm/model';
import { shareContent, type ShareContentInput } from './share-content';

const input = (over: Partial<ShareContentInput> = {}): ShareContentInput => ({ note: '', link: null, title: '', text: null, preview: null, images: [], ...over });

/** The page's blocks as [type, text or the attributes that matter]. */
function blocks(doc: PMNode): [string, unknown][] {
  const out: [string, unknown][] = [];
  doc.firstChild!.forEach((containerNode) => {
    const content = containerNode.firstChild!;
    if (content.type.name === 'bookmark') out.push(['bookmark', { url: content.attrs.url, title: content.attrs.title }]);
    else if (content.type.name === 'image') out.push(['image', { src: content.attrs.src, alt: content.attrs.alt }]);
    else out.push([content.type.name, content.textContent]);
  });
  return out;
}

describe('shareContent', () => {
  it('puts the note, the bookmark, the text and the images in that order', () => {
    const hash = 'a'.repeat(64);
    const doc = shareContent(input({ note: 'first\n\nsecond', link: 'https://ex.com/a', title: 'Typed', text: 'shared text', images: [{ hash, name: 'cat.png' }] }));
    expect(blocks(doc)).toEqual([
      ['paragraph', 'first'],
      ['paragraph', 'second'],
      ['bookmark', { url: 'https://ex.com/a', title: 'Typed' }],
      ['paragraph', 'shared text'],
      ['image', { src: 'blob:' + hash, alt: 'cat.png' }],
    ]);
  });

  it("takes the preview's title before the typed one, and null without either", () => {
    expect(blocks(shareContent(input({ link: 'https://ex.com/', title: 'Typed', preview: { title: 'From the page' } })))).toEqual([['bookmark', { url: 'https://ex.com/', title: 'From the page' }]]);
    expect(blocks(shareContent(input({ link: 'https://ex.com/', title: '  ' })))).toEqual([['bookmark', { url: 'https://ex.com/', title: null }]]);
  });

  it('gives an empty share one empty paragraph', () => {
    expect(blocks(shareContent(input()))).toEqual([['paragraph', '']]);
  });
});
