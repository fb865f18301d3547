import { describe, expect, it } from 'vitest';
import { buildTree } from '../documents/testing/tree-fixture';
import { listNodes } from '../documents/tree-queries';
import type { NodeRecord } from '../model/node-record';
import type { LinkEdge } from '../store/protocol';
import { buildGraphData, DEFAULT_FILTERS, localGraphData, localNeighbourhood, nodeSize, toggleFolderFilter, type GraphData, type GraphFilters } from './graph-data';

// The tree in the outline notation, with extra fields laid over chosen nodes.
function tree(outline: string, extra: Record<string, Partial<NodeRecord>> = {}): NodeRecord[] {
  return listNodes(buildTree(outline)).map((node) => ({ ...node, ...extra[node.id] }));
}

// "a>b" is one link from a to b; "a>b*3" counts three.
function links(...specs: string[]): LinkEdge[] {
  return specs.map((spec) => {
    const [pair, count = '1'] = spec.split('*');
    const [source, target] = pair.split('>');
    return { source, target, kind: 0, count: Number(count) };
  });
}

const build = (nodes: NodeRecord[], edges: LinkEdge[], filters: Partial<GraphFilters> = {}, ids: { inbox?: string; archive?: string } = {}) =>
  buildGraphData(nodes, edges, { filters: { ...DEFAULT_FILTERS, ...filters }, inboxFolderId: ids.inbox, archiveFolderId: ids.archive });

// Lines as "a-b:count", with "~" for a parent–child line, sorted.
const lines = (data: GraphData) => data.edges.map((e) => [e.source, e.target].sort().join('-') + (e.hierarchy ? '~' : ':' + e.count)).sort();
const ids = (data: GraphData) => data.nodes.map((n) => n.id).sort();
const nodeOf = (data: GraphData, id: string) => data.nodes.find((n) => n.id === id)!;

describe('buildGraphData', () => {
  it('merges two pages linked both ways into one line, each with one link in and one out', () => {
    const data = build(tree('page a\npage b'), links('a>b', 'b>a'));
    expect(lines(data)).toEqual(['a-b:2']);
    for (const id of ['a', 'b']) expect(nodeOf(data, id)).toMatchObject({ linksIn: 1, linksOut: 1, degree: 1, size: nodeSize(1) });
  });

  it('sums counts per pair, caps a line at 5 and drops links to itself or to unknown nodes', () => {
    const data = build(tree('page a\npage b'), links('a>b*4', 'b>a*3', 'a>a', 'a>ghost', 'ghost>b'));
    expect(lines(data)).toEqual(['a-b:5']);
    expect(nodeOf(data, 'a')).toMatchObject({ linksOut: 1, linksIn: 1 });
  });

  it('counts links to the rows of a database for the database when rows are hidden', () => {
    const nodes = tree('database db\n  page r1\n  page r2\npage a\npage b');
    const data = build(nodes, links('a>r1', 'a>r2*2', 'r1>b', 'r1>r2'), { rows: false });
    expect(ids(data)).toEqual(['a', 'b', 'db']);
    expect(lines(data)).toEqual(['a-db:3', 'b-db:1']);
    expect(nodeOf(data, 'db')).toMatchObject({ linksIn: 2, linksOut: 1 });
    // With rows shown they are their own nodes, each under the database.
    const shown = build(nodes, links('a>r1'));
    expect(lines(shown)).toEqual(['a-r1:1', 'db-r1~', 'db-r2~']);
  });

  it('draws no separate parent line where a child links its parent folder', () => {
    const data = build(tree('folder f\n  page c\n  page d'), links('c>f'));
    expect(lines(data)).toEqual(['c-f:1', 'd-f~']);
    expect(nodeOf(data, 'f').degree).toBe(2);
  });

  it('leaves out, with orphans off, a page with neither links nor a parent line', () => {
    const nodes = tree('folder f\n  page child\npage lone\npage a\npage b');
    expect(ids(build(nodes, links('a>b'), { orphans: false }))).toEqual(['a', 'b', 'child', 'f']);
    // Without hierarchy lines the folder goes and its child becomes an orphan too.
    expect(ids(build(nodes, links('a>b'), { orphans: false, hierarchy: false }))).toEqual(['a', 'b']);
  });

  it.each<[string, Partial<GraphFilters>, string[]]>([
    ['everything by default', {}, ['db', 'f', 'j', 'p', 'row', 'sub']],
    ['no journals', { journals: false }, ['db', 'f', 'p', 'row', 'sub']],
    ['no rows', { rows: false }, ['db', 'f', 'j', 'p', 'sub']],
    ['no hierarchy drops folders', { hierarchy: false }, ['db', 'j', 'p', 'row', 'sub']],
    ['one top-level folder', { folders: new Set(['f']) }, ['f', 'sub']],
    ['an empty folder filter', { folders: new Set() }, []],
  ])('keeps %s', (_, filters, expected) => {
    const nodes = tree('folder f\n  page sub\n  page gone\n    page under\ndatabase db\n  page row\npage p\npage j', {
      j: { journalDate: '2026-01-02' },
      gone: { trashedAt: 5 },
    });
    expect(ids(build(nodes, [], filters))).toEqual(expected);
  });

  it('counts a node under a trashed one as trashed, and its links with it', () => {
    const data = build(tree('page old\n  page kid\npage a', { old: { trashedAt: 5 } }), links('a>kid', 'kid>a'));
    expect(ids(data)).toEqual(['a']);
    expect(data.edges).toEqual([]);
  });

  it('groups nodes by their top-level folder', () => {
    const nodes = tree(
      'folder in\n  page p1\nfolder arch\n  page p2\nfolder proj\n  page p3\nfolder ar\nfolder res\nfolder other\n  page p4\npage loose\npage j\n',
      { proj: { title: ' Projects ' }, ar: { title: 'AREAS' }, res: { title: 'resources' }, j: { journalDate: '2026-03-04' } },
    );
    const data = build(nodes, [], {}, { inbox: 'in', archive: 'arch' });
    const groups = Object.fromEntries(data.nodes.map((n) => [n.id, n.group]));
    expect(groups).toEqual({
      in: 'inbox', p1: 'inbox', arch: 'archive', p2: 'archive', proj: 'projects', p3: 'projects', ar: 'areas',
      res: 'resources', other: 'folder', p4: 'folder', loose: 'none', j: 'journals',
    });
    expect(nodeOf(data, 'p3').folder).toBe(' Projects ');
    expect(nodeOf(data, 'loose').folder).toBe('');
  });

  it('colours a node by the nearest folder with a coloured symbol, itself included', () => {
    const nodes = tree('folder top\n  folder mid\n    folder plain\n      page deep\n  page near\nfolder grey\n  page g', {
      top: { icon: 'lucide:folder:red' },
      mid: { icon: 'lucide:folder:green', title: 'Middle' },
      plain: { icon: 'lucide:folder' },
      grey: { icon: 'lucide:folder:default' },
    });
    const data = build(nodes, []);
    expect(nodeOf(data, 'deep')).toMatchObject({ color: 'green', colorFrom: { id: 'mid', title: 'Middle' } });
    expect(nodeOf(data, 'mid')).toMatchObject({ color: 'green', colorFrom: { id: 'mid' } });
    expect(nodeOf(data, 'near')).toMatchObject({ color: 'red', colorFrom: { id: 'top' } });
    expect(nodeOf(data, 'g').color).toBeUndefined();
    expect(nodeOf(data, 'g').colorFrom).toBeUndefined();
  });

  it('names nodes with the given title function', () => {
    const nodes = tree('page a', { a: { title: '' } });
    const data = buildGraphData(nodes, [], { filters: DEFAULT_FILTERS, titleOf: (n) => n.title || 'Untitled' });
    expect(data.nodes[0].title).toBe('Untitled');
  });

  it('sizes nodes by degree up to 18', () => {
    expect([0, 1, 4, 16, 100].map(nodeSize)).toEqual([4, 6, 8, 12, 18]);
  });
});

describe('localNeighbourhood', () => {
  // a chain a-b-c-d with a side branch b-e
  const data = build(tree('page a\npage b\npage c\npage d\npage e\npage far'), links('a>b', 'b>c', 'c>d', 'e>b'));

  it.each<[string, number, string[]]>([
    ['b', 0, ['b']],
    ['b', 1, ['a', 'b', 'c', 'e']],
    ['a', 2, ['a', 'b', 'c', 'e']],
    ['a', 9, ['a', 'b', 'c', 'd', 'e']],
    ['far', 2, ['far']],
  ])('from %s at depth %d', (id, depth, expected) => {
    const local = localNeighbourhood(data, id, depth);
    expect(ids(local)).toEqual(expected);
    expect(local.edges.every((e) => expected.includes(e.source) && expected.includes(e.target))).toBe(true);
  });

  it('is empty for a node not in the data', () => {
    expect(localNeighbourhood(data, 'ghost', 2)).toEqual({ nodes: [], edges: [] });
  });

  it('stops at the limit, nearest first', () => {
    const star = build(tree(['page hub', ...Array.from({ length: 600 }, (_, i) => `page n${i}`)].join('\n')), links(...Array.from({ length: 600 }, (_, i) => `hub>n${i}`)));
    const local = localNeighbourhood(star, 'hub', 1);
    expect(local.nodes).toHaveLength(500);
    expect(local.nodes.some((n) => n.id === 'hub')).toBe(true);
    expect(local.edges).toHaveLength(499);
  });
});

describe('localGraphData', () => {
  // p links to a and to the row r of database db; a links on to b; t (trashed) links to p; q sits in folder f.
  const nodes = tree('page p\npage a\npage b\npage t\nfolder f\n  page q\ndatabase db\n  page r', { t: { trashedAt: 1 } });
  const edges = links('p>a', 'a>b', 'p>r', 't>p', 'q>p', 'b>q');

  it.each<[string, number, string[], string[]]>([
    ['p', 1, ['a', 'p', 'q', 'r'], ['a-p:1', 'p-q:1', 'p-r:1']],
    ['p', 2, ['a', 'b', 'p', 'q', 'r'], ['a-b:1', 'a-p:1', 'b-q:1', 'p-q:1', 'p-r:1']],
    ['b', 1, ['a', 'b', 'q'], ['a-b:1', 'b-q:1']],
  ])('from %s at depth %d: rows kept as themselves, no folder or parent lines, trashed pages gone', (id, depth, expectedNodes, expectedLines) => {
    const local = localGraphData(nodes, edges, id, depth);
    expect(ids(local)).toEqual(expectedNodes);
    expect(lines(local)).toEqual(expectedLines);
  });

  it.each([
    ['a trashed page', 't'],
    ['a page not in the workspace', 'ghost'],
  ])('is empty for %s', (_, id) => {
    expect(localGraphData(nodes, edges, id, 2)).toEqual({ nodes: [], edges: [] });
  });

  it('holds the page alone when nothing links to it or from it', () => {
    expect(ids(localGraphData(tree('page lone\npage other'), links('other>other'), 'lone', 2))).toEqual(['lone']);
  });
});

describe('toggleFolderFilter', () => {
  const folders = ['a', 'b', 'c'];
  it('unticks a folder from no filter, and drops the filter once every folder is ticked again', () => {
    const one = toggleFolderFilter(DEFAULT_FILTERS, folders, 'b');
    expect([...one.folders!].sort()).toEqual(['a', 'c']);
    const back = toggleFolderFilter(one, folders, 'b');
    expect(back).toEqual(DEFAULT_FILTERS);
    expect('folders' in back).toBe(false);
  });

  it('forgets filtered folders that are gone and keeps the other switches', () => {
    const filters: GraphFilters = { ...DEFAULT_FILTERS, journals: false, folders: new Set(['a', 'gone']) };
    expect(toggleFolderFilter(filters, folders, 'c')).toEqual({ ...filters, folders: new Set(['a', 'c']) });
  });
});
