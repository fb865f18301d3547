import { describe, expect, it } from 'vitest';
import { flatItems, itemScore, matchScore, searchSlashItems, SLASH_ITEMS } from './slash-items';
import { LAST_COLOR_KEY, SLASH_RECENT_KEY } from '../../model/names/storage-keys';
import { readSlashRecent, recordSlashRecent, readLastColor, recordLastColor } from './stored-choices';

const everything = { ai: true, uploads: true, databases: true, databaseSearch: true, dailyTasks: true };
const labels = (query: string, context = {}) => flatItems(searchSlashItems(query, context)).map((item) => item.label);

function memoryStore(initial: Record<string, string> = {}) {
  const data = new Map(Object.entries(initial));
  return { getItem: (key: string) => data.get(key) ?? null, setItem: (key: string, value: string) => void data.set(key, value), data };
}

describe('slash menu ranking', () => {
  it('lists Heading 1 to 4 first for "head"', () => {
    expect(labels('head', everything).slice(0, 4)).toEqual(['Heading 1', 'Heading 2', 'Heading 3', 'Heading 4']);
  });

  it('puts Heading 2 first for "h2", an alias match worth 0.95 of 100', () => {
    expect(labels('h2', everything)[0]).toBe('Heading 2');
    expect(itemScore(SLASH_ITEMS.find((item) => item.id === 'h2')!, 'h2')).toBeCloseTo(95);
  });

  it.each([
    ['an equal text', 'table', 'table', 100],
    ['a start', 'table', 'tab', 90],
    ['a word start', 'link to page', 'to', 80],
    ['an inside match', 'bookmark', 'okm', 60],
    ['letters in order with gaps', 'bulleted list', 'bls', 40 - (1 + 8)],
    ['a gap longer than the score', 'a' + 'x'.repeat(60) + 'bc', 'abc', 1],
    ['two letters never matched loosely', 'table', 'tl', 0],
    ['letters out of order', 'table', 'elb', 0],
  ])('scores %s', (_name, text, query, score) => {
    expect(matchScore(text, query)).toBe(score);
  });

  it('breaks equal scores by the table order', () => {
    expect(labels('database', everything)).toEqual(['Database', 'Board', 'Database page', 'Linked database']);
  });

  it('lists by group before score: basic items before an advanced one of equal score', () => {
    expect(labels('columns', everything)).toEqual(['Table', '2 columns', '3 columns', '4 columns', '5 columns', 'Board']);
  });

  it('trims and lower-cases the query', () => {
    expect(labels('  QUOTE ', everything)[0]).toBe('Quote');
  });

  it('lists every available item by group for the empty query', () => {
    const sections = searchSlashItems('', {});
    expect(sections.map((section) => section.title)).toEqual(['Basic blocks', 'Media', 'Advanced']);
    expect(labels('', {})).not.toContain('Ask AI');
    expect(labels('', {})).not.toContain('File');
    expect(labels('', everything)[0]).toBe('Ask AI');
  });

  it('hides databases, daily tasks and frames inside a column', () => {
    const inColumn = labels('', { ...everything, inColumn: true, frames: [{ id: 'f', title: 'Plan' }] });
    for (const hidden of ['Database', 'Board', 'Database page', 'Linked database', 'Daily tasks', 'Frame: Plan']) {
      expect(inColumn).not.toContain(hidden);
    }
    expect(inColumn).toContain('2 columns');
  });

  it('lists at most 5 frames for the empty query, and finds any frame by its title', () => {
    const frames = Array.from({ length: 7 }, (_, i) => ({ id: 'f' + i, title: i === 6 ? 'Roadmap' : '' }));
    expect(labels('', { frames }).filter((label) => label.startsWith('Frame'))).toHaveLength(5);
    expect(labels('roadmap', { frames })).toEqual(['Frame: Roadmap']);
  });
});

describe('recent slash items', () => {
  it('suggests Table then Callout after using Callout and then Table', () => {
    const store = memoryStore();
    recordSlashRecent('callout', store);
    recordSlashRecent('table', store);
    const sections = searchSlashItems('', { recent: readSlashRecent(store) });
    expect(sections[0]).toMatchObject({ title: 'Suggested' });
    expect(sections[0].items.map((item) => item.label)).toEqual(['Table', 'Callout']);
    expect(JSON.parse(store.data.get(SLASH_RECENT_KEY)!)).toEqual(['table', 'callout']);
  });

  it('keeps three, newest first, without repeats, and never records frames or Ask AI', () => {
    const store = memoryStore();
    for (const id of ['text', 'h1', 'h2', 'text', 'ai', 'frame:x']) recordSlashRecent(id, store);
    expect(readSlashRecent(store)).toEqual(['text', 'h2', 'h1']);
  });

  it('suggests only available items and survives malformed storage', () => {
    expect(searchSlashItems('', { recent: ['file', 'nope'] })[0].title).toBe('Basic blocks');
    expect(readSlashRecent(memoryStore({ [SLASH_RECENT_KEY]: '{"x":' }))).toEqual([]);
    expect(readSlashRecent(memoryStore({ [SLASH_RECENT_KEY]: '[1,"quote",null]' }))).toEqual(['quote']);
  });
});

describe('the last colour used', () => {
  it('reads back what was stored, and refuses what is not a colour of the palette', () => {
    const store = memoryStore();
    recordLastColor({ kind: 'highlight', color: 'green' }, store);
    expect(readLastColor(store)).toEqual({ kind: 'highlight', color: 'green' });
    expect(readLastColor(memoryStore({ [LAST_COLOR_KEY]: '{"kind":"text","color":"url(javascript:x)"}' }))).toBeNull();
    expect(readLastColor(memoryStore({ [LAST_COLOR_KEY]: '{"kind":"border","color":"red"}' }))).toBeNull();
  });
});
