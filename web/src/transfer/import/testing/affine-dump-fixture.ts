// A small AFFiNE workspace dump made with yjs, the way the dump format describes it: the root document's page list,
// the property, icon and folder tables, one user's favourites, page documents of blocks, and a blob.
import * as Y from 'yjs';
import { ZipWriter } from '../../zip-writer';

export const WS = 'aff-ws';

export function table(rows: Record<string, Record<string, unknown>>): Uint8Array {
  const doc = new Y.Doc();
  for (const [id, fields] of Object.entries(rows)) {
    const map = doc.getMap(id);
    for (const [key, value] of Object.entries(fields)) map.set(key, value);
  }
  return Y.encodeStateAsUpdate(doc);
}

export type Block = { id: string; flavour: string; props?: Record<string, unknown>; children?: string[] };

export function pageDoc(blocks: Block[]): Uint8Array {
  const doc = new Y.Doc();
  const map = doc.getMap('blocks');
  doc.transact(() => {
    for (const block of blocks) {
      const entry = new Y.Map<unknown>();
      map.set(block.id, entry);
      entry.set('sys:id', block.id);
      entry.set('sys:flavour', block.flavour);
      entry.set('sys:children', Y.Array.from(block.children ?? []));
      for (const [key, value] of Object.entries(block.props ?? {})) entry.set('prop:' + key, value);
    }
  });
  return Y.encodeStateAsUpdate(doc);
}

export function rich(parts: [string, Record<string, unknown>?][]): Y.Text {
  const text = new Y.Text();
  text.applyDelta(parts.map(([insert, attributes]) => (attributes ? { insert, attributes } : { insert })));
  return text;
}

export function affineDump(version = 1): Uint8Array {
  const root = new Y.Doc();
  const pages = new Y.Array<Y.Map<unknown>>();
  root.getMap('meta').set('pages', pages);
  for (const [id, title, extra] of [
    ['p1', 'Plan', {}],
    ['p2', 'Shared', {}],
    ['p3', 'Old', { trash: true }],
    ['p4', '2024-03-05', {}],
    ['p5', 'Lost', {}],
    ['p6', 'Broken', {}],
  ] as const) {
    const page = new Y.Map<unknown>();
    pages.push([page]);
    page.set('id', id);
    page.set('title', title);
    page.set('createDate', Date.UTC(2024, 0, 2));
    page.set('updatedDate', Date.UTC(2024, 0, 3));
    for (const [key, value] of Object.entries(extra)) page.set(key, value);
  }
  const plan = pageDoc([
    { id: 'root', flavour: 'affine:page', children: ['surface', 'note'] },
    { id: 'surface', flavour: 'affine:surface', props: { elements: new Y.Map([['e1', 1], ['e2', 2]]) } },
    { id: 'note', flavour: 'affine:note', props: { displayMode: 'both' }, children: ['h', 'para', 'todo', 'img', 'code', 'loop'] },
    { id: 'h', flavour: 'affine:paragraph', props: { type: 'h6', text: rich([['Deep']]) } },
    { id: 'para', flavour: 'affine:paragraph', props: { type: 'text', text: rich([['Bold', { bold: true }], [' see '], ['Shared', { reference: { type: 'LinkedPage', pageId: 'p2' } }], [' '], ['site', { link: 'javascript:alert(1)' }]]) } },
    { id: 'todo', flavour: 'affine:list', props: { type: 'todo', checked: true, text: rich([['Pack']]) } },
    { id: 'img', flavour: 'affine:image', props: { sourceId: 'blob-1', caption: 'Map' } },
    { id: 'code', flavour: 'affine:code', props: { language: 'Plain Text', text: new Y.Text('x = 1') } },
    // A block listed as its own child is walked once.
    { id: 'loop', flavour: 'affine:paragraph', props: { type: 'h5', text: rich([['Loop']]) }, children: ['loop'] },
  ]);
  const zip = new ZipWriter();
  const docs = [
    { guid: WS, file: 'docs/root.bin', data: Y.encodeStateAsUpdate(root) },
    { guid: `db$${WS}$docProperties`, file: 'docs/props.bin', data: table({ p4: { journal: '2024-03-05' }, p1: { primaryMode: 'page', 'custom:mood': 'ok' } }) },
    { guid: `db$${WS}$explorerIcon`, file: 'docs/icons.bin', data: table({ 'doc:p1': { icon: { type: 'emoji', unicode: '🗺️' } } }) },
    {
      guid: `db$${WS}$folders`,
      file: 'docs/folders.bin',
      data: table({
        f1: { id: 'f1', type: 'folder', data: 'Work', index: 'a0' },
        f2: { id: 'f2', type: 'folder', data: 'Home', index: 'a1' },
        e1: { id: 'e1', type: 'doc', data: 'p1', parentId: 'f1', index: 'a2' },
        e2: { id: 'e2', type: 'doc', data: 'p2', parentId: 'f1', index: 'a3' },
        e3: { id: 'e3', type: 'doc', data: 'p2', parentId: 'f2', index: 'a4' },
        c1: { id: 'c1', type: 'collection', data: 'x', index: 'a5' },
      }),
    },
    { guid: `userdata$u1$${WS}$favorite`, file: 'docs/fav.bin', data: table({ x: { key: 'p1', type: 'doc', index: 'a0' } }) },
    { guid: 'p1', file: 'docs/p1.bin', data: plan },
    { guid: 'p2', file: 'docs/p2.bin', data: pageDoc([{ id: 'r', flavour: 'affine:page', children: ['n'] }, { id: 'n', flavour: 'affine:note', children: ['t'] }, { id: 't', flavour: 'affine:paragraph', props: { type: 'text', text: rich([['Both places']]) } }]) },
    { guid: 'p6', file: 'docs/p6.bin', data: new Uint8Array([1, 2, 3, 4, 5]) },
    { guid: 'p4', file: 'docs/p4.bin', data: pageDoc([{ id: 'r', flavour: 'affine:page', children: ['n'] }, { id: 'n', flavour: 'affine:note', children: ['t'] }, { id: 't', flavour: 'affine:paragraph', props: { type: 'text', text: rich([['Daily']]) } }]) },
    { guid: 'stray', file: 'docs/stray.bin', data: pageDoc([]) },
  ];
  const manifest = {
    format: 'norvane-affine-dump',
    version,
    affineVersion: '0.20',
    workspaceId: WS,
    createdAt: '2024-03-06T00:00:00Z',
    docs: docs.map(({ guid, file }) => ({ guid, file })),
    blobs: [{ key: 'blob-1', file: 'blobs/blob-1', size: 8, mime: 'image/png' }],
    missingBlobs: [],
  };
  zip.add('dump/manifest.json', JSON.stringify(manifest));
  for (const doc of docs) zip.add(`dump/${doc.file}`, doc.data);
  zip.add('dump/blobs/blob-1', new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
  return zip.finish();
}
