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
    { id: 'n1', flavour: 'affine:note', props: { index: 'a1', displayMode: 'both', xywh: '[0,0,500,200]', background: '--affine-note-background-blue' }, children: ['body'] },
    paragraph('body', 'Body text'),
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

/** The dump's files, as picked from a folder. */
export function affineCanvasDump(): ImportFile[] {
  const root = new Y.Doc();
  const pages = new Y.Array<Y.Map<unknown>>();
  root.getMap('meta').set('pages', pages);
  pages.push([ymap({ id: 'c1', title: 'Board', createDate: Date.UTC(2024, 0, 2) })]);
  const docs = [
    { guid: CANVAS_WS, file: 'docs/root.bin', data: Y.encodeStateAsUpdate(root) },
    { guid: `db$${CANVAS_WS}$docProperties`, file: 'docs/props.bin', data: table({ c1: { primaryMode: 'edgeless' } }) },
    { guid: 'c1', file: 'docs/c1.bin', data: canvasPage() },
  ];
  const blobs = [
    { key: 'png', file: 'blobs/png', data: PNG_64x48, mime: 'image/png' },
    { key: 'mp4', file: 'blobs/mp4', data: MP4, mime: 'video/mp4' },
    { key: 'pdf', file: 'blobs/pdf', data: PDF, mime: 'application/pdf' },
    { key: 'big', file: 'blobs/big', data: MP4, mime: 'video/quicktime', size: 52428801 },
  ];
  const manifest = {
    format: 'norvane-affine-dump',
    version: 1,
    workspaceId: CANVAS_WS,
    docs: docs.map(({ guid, file: path }) => ({ guid, file: path })),
    blobs: blobs.map(({ key, file: path, data, mime, size }) => ({ key, file: path, size: size ?? data.length, mime })),
    missingBlobs: ['nowhere'],
  };
  return [
    file('dump/manifest.json', JSON.stringify(manifest)),
    ...docs.map((doc) => file(`dump/${doc.file}`, doc.data)),
    ...blobs.map((blob) => file(`dump/${blob.file}`, blob.data, blob.size)),
  ];
}
