import { describe, expect, it } from 'vitest';
import { DEFAULT_ORIGIN, type NodeRecord } from '../../model/node-record';
import type { SearchHit } from '../../store/protocol';
import { buildPaletteSections, highlightSegments, hitLink, matchPages, nodePath, stepSelection, keptSelection, type PaletteInput } from './palette-model';

const node = (id: string, title: string, extra: Partial<NodeRecord> = {}): NodeRecord => ({
  id,
  kind: 'page',
  title,
  parentId: null,
  order: 'a0',
  movedAt: 0,
  origin: DEFAULT_ORIGIN,
  createdAt: 0,
  createdBy: 'u',
  updatedAt: 0,
  ...extra,
});

function input(nodes: NodeRecord[], extra: Partial<PaletteInput> = {}): PaletteInput {
  const trashed = new Set(nodes.filter((n) => n.trashedAt !== undefined).map((n) => n.id));
  return { query: '', nodes: new Map(nodes.map((n) => [n.id, n])), isTrashed: (id) => trashed.has(id), recent: [], hits: [], ...extra };
}

const hit = (pageId: string, blockId: string | null, snippet = 'x'): SearchHit => ({ pageId, blockId, title: '', snippet, ranges: [], score: 1 });
const ids = (found: NodeRecord[]) => found.map((n) => n.id);

describe('matching pages by title', () => {
  const pages = [node('cafe', 'Café Notes'), node('plain', 'cafe'), node('other', 'Groceries')];
  it.each([
    ['cafe', ['cafe', 'plain']],
    ['notes cafe', ['cafe']],
    ['Café', ['cafe', 'plain']],
    ['  CAFÉ  ', ['cafe', 'plain']],
    ['tea', []],
  ])('the query %j finds %j', (query, expected) => {
    expect(ids(matchPages(input(pages), query)).sort()).toEqual([...expected].sort());
  });

  it('puts titles starting with the first word first, then newer, then by id', () => {
    const found = matchPages(input([node('b', 'Project plan', { updatedAt: 9 }), node('a', 'Plan', { updatedAt: 1 }), node('d', 'Old plan', { updatedAt: 5 }), node('c', 'Another plan', { updatedAt: 5 })]), 'plan');
    expect(ids(found)).toEqual(['a', 'b', 'c', 'd']);
  });

  it('leaves out folders and whatever is in the trash, and lists at most eight', () => {
    const many = Array.from({ length: 12 }, (_, i) => node('p' + i, 'Note ' + i, { updatedAt: i }));
    const nodes = [...many, node('f', 'Note folder', { kind: 'folder' }), node('t', 'Note trashed', { trashedAt: 1 })];
    const found = matchPages(input(nodes), 'note');
    expect(ids(found)).toEqual(['p11', 'p10', 'p9', 'p8', 'p7', 'p6', 'p5', 'p4']);
  });

  it('finds a journal page by its date as shown', () => {
    const journal = node('j', '', { journalDate: '2026-03-04' });
    expect(ids(matchPages({ ...input([journal]), locale: 'en-US' }, 'march 4'))).toEqual(['j']);
  });
});

describe('the sections', () => {
  const names = (sections: ReturnType<typeof buildPaletteSections>) => sections.map((s) => [s.heading, s.items.map((i) => i.value)]);

  it('for a blank query show the recent pages that still exist outside the trash, and every action', () => {
    const nodes = [node('a', 'A'), node('f', 'F', { kind: 'folder' }), node('t', 'T', { trashedAt: 1 }), ...Array.from({ length: 9 }, (_, i) => node('r' + i, 'R' + i))];
    const recent = ['gone', 'a', 'f', 't', ...nodes.slice(3).map((n) => n.id)];
    const sections = buildPaletteSections(input(nodes, { query: '   ', recent }));
    expect(sections.map((s) => s.heading)).toEqual(['Recent', 'Actions']);
    expect(sections[0].items.map((i) => i.value)).toEqual(['recent:a', 'recent:r0', 'recent:r1', 'recent:r2', 'recent:r3', 'recent:r4', 'recent:r5']);
    expect(sections[1].items.map((i) => i.value)).toEqual([
      'action:new-page',
      'action:journal',
      'action:new-folder',
      'action:toggle-sidebar',
      'action:theme-light',
      'action:theme-dark',
      'action:theme-system',
      'action:settings',
      'action:trash',
      'action:graph',
      'action:templates',
      'action:backup',
    ]);
  });

  it.each([
    ['on a page', true, ['action:graph', 'action:local-graph']],
    ['elsewhere', false, ['action:graph']],
  ])('offer "Open local graph" only while a page is open (%s)', (_, onPage, listed) => {
    const actions = buildPaletteSections(input([], { query: 'graph', onPage }));
    expect(actions.flatMap((s) => s.items.map((i) => i.value))).toEqual(listed);
  });

  it('list rows found by their key first, under "Go to", leaving out rows gone or in the trash', () => {
    const nodes = [node('db', 'Projects', { kind: 'database' }), node('r12', 'Garden shed', { parentId: 'db' }), node('r13', 'Old', { parentId: 'db', trashedAt: 1 })];
    const key = (rowId: string, n: number) => ({ rowId, dbId: 'db', dbTitle: 'Projects', rowTitle: '', key: 'PROJ-' + n });
    const sections = buildPaletteSections(input(nodes, { query: 'proj-12', rowKeys: [key('r12', 12), key('r13', 13), key('gone', 14)] }));
    expect(names(sections)).toEqual([['Go to', ['row-key:r12']]]);
    expect(sections[0].items[0]).toMatchObject({ kind: 'row-key', path: 'Projects', key: { key: 'PROJ-12' } });
  });


  it('for a query list pages, then block hits of live pages in the store order, then matching actions', () => {
    const nodes = [node('p', 'Theme ideas'), node('q', 'Other'), node('t', 'Trashed', { trashedAt: 1 })];
    const hits = [hit('q', 'b2'), hit('p', null), hit('gone', 'b'), hit('t', 'b'), hit('p', 'b1')];
    expect(names(buildPaletteSections(input(nodes, { query: 'theme', hits })))).toEqual([
      ['Pages', ['page:p']],
      ['Content', ['hit:q:b2', 'hit:p:b1']],
      ['Actions', ['action:theme-light', 'action:theme-dark', 'action:theme-system']],
    ]);
  });

  it('leave out empty sections', () => {
    expect(buildPaletteSections(input([node('p', 'P')], { query: 'zzz' }))).toEqual([]);
  });

  it('give each page its path from the root, stopping at a loop', () => {
    const nodes = [node('root', 'Work'), node('mid', '', { parentId: 'root' }), node('leaf', 'Leaf', { parentId: 'mid' }), node('x', 'X', { parentId: 'y' }), node('y', 'Y', { parentId: 'x' })];
    const source = input(nodes);
    expect(nodePath(source, source.nodes.get('leaf')!)).toBe('Work / Untitled');
    expect(nodePath(source, source.nodes.get('x')!)).toBe('Y');
  });
});

describe('highlighting a snippet', () => {
  it.each([
    ['no ranges', [], [['hello world', false]]],
    ['one range', [[6, 11]], [['hello ', false], ['world', true]]],
    ['overlapping and touching ranges merge', [[3, 5], [0, 2], [1, 3]], [['hello', true], [' world', false]]],
    ['ranges past the end are clamped, empty ones dropped', [[4, 4], [9, 40]], [['hello wor', false], ['ld', true]]],
  ] as const)('%s', (_, ranges, expected) => {
    expect(highlightSegments('hello world', ranges).map((s) => [s.text, s.match])).toEqual(expected);
  });
});

describe('links to hits', () => {
  it.each([
    ['a page', 'p1', null, 'page', '/w/w%201/p/p1'],
    ['a block of a page', 'p1', 'b9', 'page', '/w/w%201/p/p1#block-b9'],
    ['a note on a canvas', 'p1', 'canvas:el3:b2', 'page', '/w/w%201/p/p1?mode=canvas#canvas:el3:b2'],
    ['a database', 'd1', null, 'database', '/w/w%201/d/d1'],
  ] as const)('%s', (_, id, block, kind, expected) => {
    expect(hitLink('w 1', id, block, kind)).toBe(expected);
  });
});

describe('the selection', () => {
  const sections = buildPaletteSections(input([node('a', 'A'), node('b', 'B')], { recent: ['a', 'b'] }));
  const actions = sections[1].items;
  it('stays while listed and falls back to the first item', () => {
    expect(keptSelection(sections, 'recent:b')).toBe('recent:b');
    expect(keptSelection(sections, 'page:zzz')).toBe('recent:a');
    expect(keptSelection([], 'recent:a')).toBeNull();
  });
  it('moves across sections and wraps around', () => {
    expect(stepSelection(sections, 'recent:b', 1)).toBe(actions[0].value);
    expect(stepSelection(sections, actions.at(-1)!.value, 1)).toBe('recent:a');
    expect(stepSelection(sections, 'recent:a', -1)).toBe(actions.at(-1)!.value);
  });
});

describe('page templates in the palette', () => {
  const templates = [
    { id: 't1', name: 'Weekly review' },
    { id: 't2', name: '  ' },
  ];
  const items = (extra: Partial<PaletteInput>) =>
    buildPaletteSections(input([], { templates, ...extra }))
      .flatMap((s) => s.items)
      .filter((i) => i.kind === 'template');

  it('follow the actions, named after the template or "Untitled template", and filtered by the same words', () => {
    expect(items({}).map((i) => i.kind === 'template' && [i.value, i.name, i.disabled])).toEqual([
      ['template:t1', 'New from template: Weekly review', undefined],
      ['template:t2', 'New from template: Untitled template', undefined],
    ]);
    expect(items({ query: 'review template' }).map((i) => i.value)).toEqual(['template:t1']);
    expect(items({ query: 'untitled' }).map((i) => i.value)).toEqual(['template:t2']);
  });

  it.each([
    ['viewer', 'You can view this workspace'],
    ['removed', 'You no longer have access to this workspace'],
    ['signed-out', 'Sign in again to edit'],
    ['other-account', 'Sign in again to edit'],
  ] as const)('are disabled with the reason in a read-only workspace (%s), while the actions stay', (reason, text) => {
    const sections = buildPaletteSections(input([], { templates, readOnly: reason }));
    expect(sections.flatMap((s) => s.items).filter((i) => i.kind === 'template').map((i) => i.kind === 'template' && i.disabled)).toEqual([text, text]);
    expect(sections.flatMap((s) => s.items).some((i) => i.value === 'action:new-page')).toBe(true);
  });
});
