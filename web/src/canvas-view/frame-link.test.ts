import { describe, expect, it } from 'vitest';
import { parseFrameLink, type FrameLinkContext } from './frame-link';

const context: FrameLinkContext = {
  origins: ['https://notes.example.org', 'http://localhost:5173'],
  workspaceId: 'ws1',
  pageShown: (pageId) => pageId === 'p1' || pageId === 'p2',
};

const link = (rest: string) => 'https://notes.example.org/w/ws1/p/' + rest;

describe('a pasted frame link', () => {
  it.each([
    ['the frame link of a page', link('p1?mode=canvas#canvas:f1'), { pageId: 'p1', frameId: 'f1' }],
    ['without the mode parameter', link('p1#canvas:f1'), { pageId: 'p1', frameId: 'f1' }],
    ['with a final slash and spaces around', '  ' + link('p2/?mode=canvas#canvas:f9') + '\n', { pageId: 'p2', frameId: 'f9' }],
    ["from the page's own origin", 'http://localhost:5173/w/ws1/p/p1?mode=canvas#canvas:f1', { pageId: 'p1', frameId: 'f1' }],
    ['with an escaped element id', link('p1#canvas:a%20b'), { pageId: 'p1', frameId: 'a b' }],
  ])('names its frame: %s', (_name, text, target) => {
    expect(parseFrameLink(text, context)).toEqual(target);
  });

  it.each([
    ['the same link in page mode', link('p1?mode=page#canvas:f1')],
    ['a key with a block id', link('p1?mode=canvas#canvas:f1:b1')],
    ['no canvas key', link('p1?mode=canvas')],
    ['another hash', link('p1#heading')],
    ['another workspace', 'https://notes.example.org/w/ws2/p/p1#canvas:f1'],
    ['another origin', 'https://elsewhere.example.com/w/ws1/p/p1#canvas:f1'],
    ['a deeper path', link('p1/more#canvas:f1')],
    ['a page that is gone or in the trash', link('p3#canvas:f1')],
    ['text that is no address', 'see canvas:f1'],
    ['an address with words after it', link('p1#canvas:f1') + ' and more'],
  ])('is an ordinary link: %s', (_name, text) => {
    expect(parseFrameLink(text, context)).toBeNull();
  });
});
