// An AFFiNE dump of one edgeless page holding one of each canvas kind: notes shown in both places, in the document
// only and on the canvas only; a frame, an edgeless text, a rotated picture, a video, a file, a picture missing from
// the dump and one over the size limit, a bookmark card; and on the surface shapes, a text, a brush stroke,
// connectors attached and free (one to an element that is not there), a group, a mind map and an unknown kind.
import * as Y from 'yjs';
import type { ImportFile } from '../../zip-reader';
import { pageDoc, rich, table } from './affine-dump-fixture';
import { file } from './files';

export const CANVAS_WS = 'aff-canvas';

const ymap = (fields: Record<string, unknown>) => new Y.Map<unknown>(Object.entries(fields));

/** A PNG header that says 64 by 48. */
export const PNG_64x48 = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52, 0, 0, 0, 64, 0, 0, 0, 48, 8, 6, 0, 0, 0]);
const MP4 = new Uint8Array([0, 0, 0, 0x18, 0x66, 0x74, 0x79, 0x70, 0x6d, 0x70, 0x34, 0x32]);
const PDF = new TextEncoder().encode('%PDF-1.4 spec');

function surfaceElements(): Y.Map<unknown> {
  const shape = (fields: Record<string, unknown>) => ymap({ type: 'shape', ...fields });
  return ymap({
    type: '$blocksuite:internal:native$',
    value: ymap({
      s1: shape({ index: 'a5', xywh: '[100,100,160,100]', shapeType: 'rect', radius: 0.1, filled: true, fillColor: '--affine-palette-shape-teal', strokeColor: '--affine-palette-line-black', strokeWidth: 4, strokeStyle: 'dash', text: new Y.Text('Start'), fontSize: 20 }),
      s2: shape({ index: 'a6', xywh: [400, 100, 100, 100], shapeType: 'ellipse', filled: false, strokeColor: '#3b82f6', strokeWidth: 6, rotate: 45, text: new Y.Text('End') }),
      s3: shape({ index: 'a4', shapeType: 'rect' }),
      t1: ymap({ type: 'text', index: 'a7', xywh: '[100,250,80,30]', text: new Y.Text('Hello'), color: '--affine-palette-line-white', fontSize: 40, textAlign: 'right', fontWeight: '400' }),
      b1: ymap({ type: 'brush', index: 'a8', xywh: '[300,300,20,5]', points: [[0, 0], [10, 5], [20, 0]], lineWidth: 7, color: ymap({ normal: '--affine-palette-line-purple', dark: '#000000' }) }),
      c1: ymap({
        type: 'connector',
        index: 'a9',
        source: { id: 's1', position: [1, 0.5] },
        target: { id: 's2', position: [0.5, 0] },
        mode: 1,
        frontEndpointStyle: 'Diamond',
        rearEndpointStyle: 'Circle',
        stroke: '--affine-palette-line-red',
        strokeWidth: 2,
        text: new Y.Text('next'),
      }),
      c2: ymap({ type: 'connector', index: 'b2', source: { position: [0, 500] }, target: { id: 'n1' }, mode: 2 }),
      c3: ymap({ type: 'connector', index: 'b6', source: { id: 's1' }, target: { id: 'ghost' } }),
      g1: ymap({ type: 'group', index: 'b7', children: ymap({ s1: true, s2: true }) }),
      m1: ymap({ type: 'mindmap', index: 'b3', children: ymap({ s1: { index: 'a0' }, t1: { index: 'a1', parent: 's1' } }) }),
      x1: ymap({ type: 'weird', index: 'b8', xywh: '[0,0,10,10]' }),
    }),
  });
}

function canvasPage(): Uint8Array {
  const paragraph = (id: string, words: string, children?: string[]) => ({ id, flavour: 'affine:paragraph', props: { type: 'text', text: rich([[words]]) }, children });
  return pageDoc([
    { id: 'root', flavour: 'affine:page', children: ['surface', 'n1', 'n2', 'n3'] },
    { id: 'surface', flavour: 'affine:surface', props: { elements: surfaceElements() }, children: ['frame', 'etext', 'img', 'video', 'pdf', 'lost', 'huge', 'card'] },
    { id: 'n1', flavour: 'affine:note', props: { index: 'a1', displayMode: 'both', xywh: '[0,0,500,200]', background: '--affine-note-background-blue' }, children: ['body', 'see'] },
    paragraph('body', 'Body text'),
    { id: 'see', flavour: 'affine:surface-ref', props: { reference: 'frame', refFlavour: 'affine:frame' } },
    { id: 'n2', flavour: 'affine:note', props: { index: 'a2', displayMode: 'doc', xywh: '[600,0,100,100]' }, children: ['doc'] },
    paragraph('doc', 'Doc only'),
    { id: 'n3', flavour: 'affine:note', props: { index: 'a3', displayMode: 'edgeless', xywh: '[0,300,300,100]' }, children: ['edge', 'mark', 'ref'] },
    paragraph('edge', 'Canvas only'),
    { id: 'mark', flavour: 'affine:bookmark', props: { url: 'https://example.com/' } },
    { id: 'ref', flavour: 'affine:embed-linked-doc', props: { pageId: 'c1' } },
    { id: 'frame', flavour: 'affine:frame', props: { index: 'a0', xywh: '[-100,-100,1000,800]', title: new Y.Text('Sprint'), background: ymap({ light: '--affine-palette-shape-yellow', dark: '#222222' }) } },
    { id: 'etext', flavour: 'affine:edgeless-text', props: { index: 'b0', xywh: '[0,900,200,50]', color: '#ff0000', fontSize: 28, textAlign: 'center', fontWeight: '700' }, children: ['line1'] },
    paragraph('line1', 'Line one', ['line2']),
    { id: 'line2', flavour: 'affine:list', props: { type: 'bulleted', text: rich([['Line two']]) } },
    { id: 'img', flavour: 'affine:image', props: { index: 'b1', xywh: '[700,300,100,80]', sourceId: 'png', caption: 'Chart', rotate: 30 } },
    { id: 'video', flavour: 'affine:attachment', props: { index: 'b4', xywh: '[800,600,1000,300]', sourceId: 'mp4', name: 'Demo.mp4', type: 'video/mp4' } },
    { id: 'pdf', flavour: 'affine:attachment', props: { index: 'b5', xywh: '[0,1000,100,60]', sourceId: 'pdf', name: 'Spec.pdf', type: 'application/pdf' } },
    { id: 'lost', flavour: 'affine:image', props: { index: 'b9', xywh: '[0,0,10,10]', sourceId: 'nowhere' } },
    { id: 'huge', flavour: 'affine:attachment', props: { index: 'c0', xywh: '[0,0,10,10]', sourceId: 'big', name: 'Huge.mov', type: 'video/quicktime' } },
    { id: 'card', flavour: 'affine:bookmark', props: { index: 'c1', xywh: '[0,0,10,10]', url: 'https://example.com/' } },
  ]);
}

interface DumpPage {
  id: string;
  title: string;
  doc: Uint8Array;
  props?: Record<string, unknown>;
}

interface DumpBlob {
  key: string;
  data: Uint8Array;
  mime: string;
  /** A declared size other than the data's. */
  size?: number;
}

/** A one-workspace dump's files, as picked from a folder. */
function dumpFiles(workspaceId: string, pages: DumpPage[], blobs: DumpBlob[] = []): ImportFile[] {
  const root = new Y.Doc();
  const list = new Y.Array<Y.Map<unknown>>();
  root.getMap('meta').set('pages', list);
  for (const page of pages) list.push([ymap({ id: page.id, title: page.title, createDate: Date.UTC(2024, 0, 2) })]);
  const docs = [
    { guid: workspaceId, file: 'docs/root.bin', data: Y.encodeStateAsUpdate(root) },
    { guid: `db$${workspaceId}$docProperties`, file: 'docs/props.bin', data: table(Object.fromEntries(pages.map((page) => [page.id, page.props ?? {}]))) },
    ...pages.map((page) => ({ guid: page.id, file: `docs/${page.id}.bin`, data: page.doc })),
  ];
  const manifest = {
    format: 'norvane-affine-dump',
    version: 1,
    workspaceId,
    docs: docs.map(({ guid, file: path }) => ({ guid, file: path })),
    blobs: blobs.map(({ key, data, mime, size }) => ({ key, file: `blobs/${key}`, size: size ?? data.length, mime })),
    missingBlobs: [],
  };
  return [
    file('dump/manifest.json', JSON.stringify(manifest)),
    ...docs.map((doc) => file(`dump/${doc.file}`, doc.data)),
    ...blobs.map((blob) => file(`dump/blobs/${blob.key}`, blob.data, blob.size)),
  ];
}

export function affineCanvasDump(): ImportFile[] {
  return dumpFiles(CANVAS_WS, [{ id: 'c1', title: 'Board', doc: canvasPage(), props: { primaryMode: 'edgeless' } }], [
    { key: 'png', data: PNG_64x48, mime: 'image/png' },
    { key: 'mp4', data: MP4, mime: 'video/mp4' },
    { key: 'pdf', data: PDF, mime: 'application/pdf' },
    { key: 'big', data: MP4, mime: 'video/quicktime', size: 52428801 },
  ]);
}

const cell = (value: unknown) => ymap({ value });

/**
 * A page holding an inline database (a kanban view, a column of each kind, an option that is gone) and two tables:
 * one spread over flat property keys, one of more rows than a page table holds.
 */
function tablesPage(): Uint8Array {
  const columns = [
    { id: 'c-title', type: 'title', name: 'Book' },
    { id: 'c-pages', type: 'number', name: 'Pages' },
    { id: 'c-read', type: 'progress', name: 'Read' },
    { id: 'c-genre', type: 'select', name: 'Genre', data: { options: [{ id: 'o1', value: 'Novel', color: 'var(--affine-tag-blue)' }, { id: 'o2', value: 'Essay', color: 'var(--affine-tag-magenta)' }] } },
    { id: 'c-tags', type: 'multi-select', name: 'Tags', data: { options: [{ id: 't1', value: 'Old', color: 'var(--affine-tag-gray)' }, { id: 't2', value: 'Loved', color: 'var(--affine-tag-red)' }] } },
    { id: 'c-own', type: 'checkbox', name: 'Owned' },
    { id: 'c-when', type: 'date', name: 'Started' },
    { id: 'c-shop', type: 'link', name: 'Shop' },
    { id: 'c-notes', type: 'rich-text', name: 'Notes' },
    { id: 'c-by', type: 'created-by', name: '' },
  ];
  const cells = ymap({
    r1: ymap({
      'c-pages': cell(320),
      'c-read': cell(50),
      'c-genre': cell('o1'),
      'c-tags': cell(['t2', 't1']),
      'c-own': cell(true),
      'c-when': cell(Date.UTC(2024, 1, 3, 15)),
      'c-shop': cell('https://example.com/dune'),
      'c-notes': cell(new Y.Text('Slow start')),
    }),
    r2: ymap({ 'c-genre': cell('gone'), 'c-own': cell(false) }),
  });
  const flat: Record<string, unknown> = {
    'rows.r1.order': 'a0',
    'rows.r2.order': 'a1',
    'columns.k2.order': 'a1',
    'columns.k1.order': 'a0',
    'cells.r1:k1.text': new Y.Text('Name'),
    'cells.r1:k2.text': new Y.Text('Score'),
    'cells.r2:k1.text': new Y.Text('A|B'),
    'cells.r2:k2.text': rich([['9', { bold: true }]]),
  };
  const tall = ymap(Object.fromEntries(Array.from({ length: 1001 }, (_, i) => [`r${i}`, { order: `a${String(i).padStart(4, '0')}` }])));
  const paragraph = (id: string, words: string) => ({ id, flavour: 'affine:paragraph', props: { type: 'text', text: rich(words ? [[words]] : []) } });
  return pageDoc([
    { id: 'root', flavour: 'affine:page', children: ['note'] },
    { id: 'note', flavour: 'affine:note', props: { displayMode: 'both' }, children: ['intro', 'db', 'tbl', 'tall'] },
    paragraph('intro', 'Shelf'),
    { id: 'db', flavour: 'affine:database', props: { title: new Y.Text('Reading list'), views: [{ id: 'v1', mode: 'kanban' }], columns, cells }, children: ['r1', 'r2'] },
    paragraph('r1', 'Dune'),
    paragraph('r2', ''),
    { id: 'tbl', flavour: 'affine:table', props: flat },
    { id: 'tall', flavour: 'affine:table', props: { rows: tall, columns: ymap({ k: { order: 'a0' } }) } },
  ]);
}

export function affineTablesDump(): ImportFile[] {
  return dumpFiles('aff-tables', [{ id: 't1', title: 'Tracker', doc: tablesPage() }]);
}
