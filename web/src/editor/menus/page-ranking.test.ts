import { describe, expect, it } from 'vitest';
import { rankPages } from './page-ranking';
import { searchEmoji, type EmojiEntry } from './emoji-search';

const pages = [
  { id: 'a', title: 'Plan', updatedAt: 1 },
  { id: 'b', title: 'Planning notes', updatedAt: 5 },
  { id: 'c', title: 'Old plan', updatedAt: 9 },
  { id: 'd', title: '', updatedAt: 3 },
  { id: 'e', title: 'Plan', updatedAt: 7, trashed: true },
  { id: 'f', title: 'plan', updatedAt: 2 },
];
const ids = (list: { id: string }[]) => list.map((page) => page.id);

describe('ranking pages for the page and mention menus', () => {
  it.each([
    ['equal titles, then starts, then contains, ties newest first', 'plan', ['f', 'a', 'b', 'c']],
    ['a query in capitals and spaces', '  PLAN ', ['f', 'a', 'b', 'c']],
    ['an empty title read as Untitled', 'untit', ['d']],
    ['no match', 'zebra', []],
  ])('orders %s', (_name, query, expected) => {
    expect(ids(rankPages(pages, query))).toEqual(expected);
  });

  it('leaves out the current page and the trash, and lists recent pages first for the empty query', () => {
    expect(ids(rankPages(pages, '', { currentPageId: 'c', recent: ['a', 'e', 'zz'] }))).toEqual(['a', 'b', 'd', 'f']);
  });

  it('gives at most 8', () => {
    const many = Array.from({ length: 20 }, (_, i) => ({ id: String(i), title: 'Note ' + i, updatedAt: i }));
    expect(rankPages(many, 'note')).toHaveLength(8);
  });
});

describe('searching emoji', () => {
  const data: EmojiEntry[] = [
    { label: 'grinning face', unicode: '😀', tags: ['face', 'grin'], order: 1 },
    { label: 'thumbs up', unicode: '👍️', tags: ['+1', 'thumb', 'up'], order: 2, skins: [1, 2, 3, 4, 5].map((t) => ({ unicode: '👍' + t })) },
    { label: 'up arrow', unicode: '⬆️', tags: ['arrow', 'up'], order: 3 },
    { label: 'cup', unicode: '☕', tags: ['drink'], order: 4 },
  ];

  it('needs two characters and ranks equal words, then starts, then inside matches', () => {
    expect(searchEmoji(data, 'u')).toEqual([]);
    expect(searchEmoji(data, 'up').map((e) => e.label)).toEqual(['thumbs up', 'up arrow', 'cup']);
  });

  it('uses the person’s skin tone where the emoji has one', () => {
    expect(searchEmoji(data, 'thumb', 3)[0].emoji).toBe('👍3');
    expect(searchEmoji(data, 'grin', 3)[0].emoji).toBe('😀');
  });

  it('reads the bundled data set and gives at most 8', async () => {
    const { loadEmojiData } = await import('./emoji-search');
    const all = await loadEmojiData();
    const found = searchEmoji(all, 'face');
    expect(found).toHaveLength(8);
    expect(searchEmoji(all, 'thumbs up')[0].emoji).toBe('👍️');
  });
});
