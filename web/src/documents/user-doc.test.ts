import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import {
  dismissHint,
  getAiChatSync,
  getCollapsedSections,
  getDailyTaskSources,
  getEncryptNewPages,
  getLastOpened,
  getSidebarMaxDepth,
  isExpanded,
  isHintDismissed,
  listFavorites,
  listPins,
  listRecent,
  listRecentIcons,
  reorderFavorite,
  reorderPin,
  setAiChatSync,
  setDailyTaskSources,
  setEncryptNewPages,
  setExpanded,
  setLastOpened,
  setSectionCollapsed,
  setSidebarMaxDepth,
  toggleFavorite,
  togglePin,
  touchRecent,
  touchRecentIcon,
} from './user-doc';
import { seededRandom } from '../testing/random';

/** Counts the transactions that changed the document. */
function writes(doc: Y.Doc): { count: number } {
  const counter = { count: 0 };
  doc.on('update', () => counter.count++);
  return counter;
}

function keyed(doc: Y.Doc, name: string, entries: Record<string, string>): Y.Doc {
  const map = doc.getMap(name);
  for (const [id, key] of Object.entries(entries)) map.set(id, key);
  return doc;
}

describe('favourites and pins', () => {
  it('toggling a favourite twice leaves the map as before, and a new one goes to the end', () => {
    const doc = new Y.Doc();
    expect(toggleFavorite(doc, 'a')).toBe(true);
    expect(toggleFavorite(doc, 'b')).toBe(true);
    const before = doc.getMap('favorites').toJSON();
    expect(toggleFavorite(doc, 'c')).toBe(true);
    expect(listFavorites(doc)).toEqual(['a', 'b', 'c']);
    expect(toggleFavorite(doc, 'c')).toBe(false);
    expect(doc.getMap('favorites').toJSON()).toEqual(before);
  });

  it('moving a pin before the first pin gives it a key below all others', () => {
    const doc = new Y.Doc();
    for (const id of ['a', 'b', 'c']) togglePin(doc, id);
    reorderPin(doc, 'c', { before: 'a' });
    expect(listPins(doc)).toEqual(['c', 'a', 'b']);
    const keys = doc.getMap<string>('pins');
    expect(keys.get('c')! < keys.get('a')!).toBe(true);
  });

  it('spreads three favourites on one key over distinct keys before moving another between them', () => {
    const doc = keyed(new Y.Doc(), 'favorites', { x: 'a1', y: 'a1', z: 'a1', first: 'a0', last: 'a2', m: 'a3' });
    reorderFavorite(doc, 'm', { after: 'x' });
    expect(listFavorites(doc)).toEqual(['first', 'x', 'm', 'y', 'z', 'last']);
    const keys = Object.values(doc.getMap<string>('favorites').toJSON());
    expect(new Set(keys).size).toBe(keys.length);
  });

  it.each([
    ['after the anchor', { after: 'b' }, ['a', 'b', 'd', 'c']],
    ['before the anchor', { before: 'b' }, ['a', 'd', 'b', 'c']],
    ['to the end without an anchor', {}, ['a', 'b', 'c', 'd']],
    ['to the end with an unknown anchor', { before: 'nope' }, ['a', 'b', 'c', 'd']],
  ])('moves %s', (_, place, expected) => {
    const doc = keyed(new Y.Doc(), 'favorites', { a: 'a0', b: 'a1', c: 'a2', d: 'Zz' });
    reorderFavorite(doc, 'd', place);
    expect(listFavorites(doc)).toEqual(expected);
  });

  it('does nothing for an id not listed or an anchor that is the id itself', () => {
    const doc = keyed(new Y.Doc(), 'favorites', { a: 'a0', b: 'a1' });
    const counter = writes(doc);
    reorderFavorite(doc, 'zz', { after: 'a' });
    reorderFavorite(doc, 'a', { after: 'a' });
    expect(counter.count).toBe(0);
  });

  it('orders entries without a usable key without throwing', () => {
    const doc = keyed(new Y.Doc(), 'favorites', { a: '', b: '', c: '!bad' });
    reorderFavorite(doc, 'a', { after: 'c' });
    expect(listFavorites(doc)).toEqual(['b', 'c', 'a']);
    expect(toggleFavorite(doc, 'd')).toBe(true);
    expect(listFavorites(doc).at(-1)).toBe('d');
  });
});

describe('expanded rows and hints', () => {
  it('keeps only open rows', () => {
    const doc = new Y.Doc();
    setExpanded(doc, 'a', true);
    expect(isExpanded(doc, 'a')).toBe(true);
    setExpanded(doc, 'a', false);
    expect(doc.getMap('expanded').size).toBe(0);
  });

  it('dismisses a hint once, without writing again', () => {
    const doc = new Y.Doc();
    const counter = writes(doc);
    dismissHint(doc, 'tree-drag');
    dismissHint(doc, 'tree-drag');
    expect(isHintDismissed(doc, 'tree-drag')).toBe(true);
    expect(counter.count).toBe(1);
  });
});

describe('recent pages and icons', () => {
  it('keeps the 20 newest of 25 pages, newest first, and moves a page opened again to the front', () => {
    const doc = new Y.Doc();
    for (let i = 1; i <= 25; i++) touchRecent(doc, 'p' + i);
    expect(listRecent(doc)).toEqual(Array.from({ length: 20 }, (_, i) => 'p' + (25 - i)));
    touchRecent(doc, 'p10');
    expect(listRecent(doc).slice(0, 3)).toEqual(['p10', 'p25', 'p24']);
    expect(doc.getArray('recent').length).toBe(20);
  });

  it('keeps 24 recent icons', () => {
    const doc = new Y.Doc();
    for (let i = 0; i < 30; i++) touchRecentIcon(doc, 'icon' + i);
    expect(listRecentIcons(doc)).toHaveLength(24);
    expect(listRecentIcons(doc)[0]).toBe('icon29');
  });

  it('reads an entry doubled by two devices once', () => {
    const a = new Y.Doc();
    const b = new Y.Doc();
    touchRecent(a, 'p1');
    Y.applyUpdate(b, Y.encodeStateAsUpdate(a));
    touchRecent(a, 'p2');
    touchRecent(b, 'p2');
    touchRecent(b, 'p3');
    Y.applyUpdate(a, Y.encodeStateAsUpdate(b));
    expect(a.getArray('recent').toArray().filter((id) => id === 'p2')).toHaveLength(2);
    expect(new Set(listRecent(a)).size).toBe(listRecent(a).length);
    expect(listRecent(a).sort()).toEqual(['p1', 'p2', 'p3']);
  });
});

describe('state', () => {
  it('sets and clears the last opened node', () => {
    const doc = new Y.Doc();
    expect(getLastOpened(doc)).toBeNull();
    setLastOpened(doc, 'n1');
    expect(getLastOpened(doc)).toBe('n1');
    setLastOpened(doc, null);
    expect(doc.getMap('state').has('lastOpened')).toBe(false);
  });

  it('stores encryptNewPages only while on, and writes nothing when unchanged', () => {
    const doc = new Y.Doc();
    const counter = writes(doc);
    setEncryptNewPages(doc, false);
    setEncryptNewPages(doc, true);
    setEncryptNewPages(doc, true);
    expect(getEncryptNewPages(doc)).toBe(true);
    setEncryptNewPages(doc, false);
    expect(doc.getMap('state').has('encryptNewPages')).toBe(false);
    expect(counter.count).toBe(2);
  });

  it.each([
    [2, 2],
    [5, 5],
    [6, null],
    ['3', null],
    [undefined, null],
  ])('reads a stored sidebar depth of %j as %j', (stored, read) => {
    const doc = new Y.Doc();
    if (stored !== undefined) doc.getMap('state').set('sidebarMaxDepth', stored);
    expect(getSidebarMaxDepth(doc)).toBe(read);
  });

  it('keeps chat sync on unless it is explicitly false', () => {
    const doc = new Y.Doc();
    expect(getAiChatSync(doc)).toBe(true);
    doc.getMap('state').set('aiChatSync', 'no');
    expect(getAiChatSync(doc)).toBe(true);
    setAiChatSync(doc, false);
    expect(getAiChatSync(doc)).toBe(false);
    setAiChatSync(doc, true);
    expect(doc.getMap('state').has('aiChatSync')).toBe(false);
  });

  it('remembers collapsed sidebar sections and sets the depth', () => {
    const doc = new Y.Doc();
    setSectionCollapsed(doc, 'favorites', true);
    setSectionCollapsed(doc, 'pins', false);
    setSidebarMaxDepth(doc, 3);
    expect(getCollapsedSections(doc)).toEqual({ favorites: true, pins: false });
    expect(getSidebarMaxDepth(doc)).toBe(3);
  });
});

describe('daily task sources', () => {
  it('stores only the valid entries, with a view only when it is non-empty text', () => {
    const doc = new Y.Doc();
    setDailyTaskSources(doc, [
      { databaseId: 'd1', viewId: 'v1' },
      { databaseId: '' },
      { viewId: 'v2' },
      null,
      'd3',
      { databaseId: 'd2', viewId: '' },
    ]);
    expect(getDailyTaskSources(doc)).toEqual([{ databaseId: 'd1', viewId: 'v1' }, { databaseId: 'd2' }]);
  });

  it('writes nothing for an equal list and deletes the key for an empty one', () => {
    const doc = new Y.Doc();
    const counter = writes(doc);
    setDailyTaskSources(doc, [{ databaseId: 'd1' }]);
    setDailyTaskSources(doc, [{ databaseId: 'd1', viewId: '' }]);
    expect(counter.count).toBe(1);
    setDailyTaskSources(doc, [{ bogus: true }]);
    expect(doc.getMap('dailyTasks').has('sources')).toBe(false);
  });

  it('reads a damaged stored list as its valid entries', () => {
    const doc = new Y.Doc();
    doc.getMap('dailyTasks').set('sources', [{ databaseId: 'd1' }, 7, { databaseId: 3 }]);
    expect(getDailyTaskSources(doc)).toEqual([{ databaseId: 'd1' }]);
    doc.getMap('dailyTasks').set('sources', 'nope');
    expect(getDailyTaskSources(doc)).toEqual([]);
  });
});

describe('reordering under merged keys', () => {
  it.each([1, 2, 3, 4, 5, 6])('always puts the moved entry right where it was asked (seed %i)', (seed) => {
    const random = seededRandom(seed);
    const a = new Y.Doc();
    const b = new Y.Doc();
    const ids = Array.from({ length: 12 }, (_, i) => 'n' + i);
    for (let step = 0; step < 150; step++) {
      const doc = random.pick([a, b]);
      const id = random.pick(ids);
      const listed = listFavorites(doc);
      const roll = random.next();
      if (roll < 0.35 || listed.length < 2) toggleFavorite(doc, id);
      else {
        const mover = random.pick(listed);
        const anchor = random.pick(listed.filter((other) => other !== mover));
        const side = random.next() < 0.5 ? 'after' : 'before';
        reorderFavorite(doc, mover, { [side]: anchor });
        const after = listFavorites(doc);
        const at = after.indexOf(anchor);
        expect(after[side === 'after' ? at + 1 : at - 1]).toBe(mover);
      }
      // Replicas meet now and then, which is how equal keys appear.
      if (random.next() < 0.3) {
        Y.applyUpdate(a, Y.encodeStateAsUpdate(b));
        Y.applyUpdate(b, Y.encodeStateAsUpdate(a));
      }
    }
    Y.applyUpdate(a, Y.encodeStateAsUpdate(b));
    Y.applyUpdate(b, Y.encodeStateAsUpdate(a));
    expect(listFavorites(a)).toEqual(listFavorites(b));
  });
});
