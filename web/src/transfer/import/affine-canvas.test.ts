import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import type { CanvasElement } from '../../canvas/element';
import { PAGE_NOTE_ID } from '../../canvas/names';
import { notesShownInPage } from '../../canvas/page-mode-notes';
import { listCanvasElements } from '../../canvas/surface';
import { listNodes } from '../../documents/tree-queries';
import { markdownToBlocks } from '../../editor/convert';
import { blockPlainText, allBlocks, readFragment } from '../../editor/schema';
import { MemoryStore } from '../../store/memory/memory-store';
import { brushSize, canvasColour, fontSize, nearestSide, readXywh, strokeStyle, strokeWidth } from './affine-canvas';
import { executeImportPlan } from './execute-plan';
import { planImport } from './plan-import';
import type { PlanCanvas, PlanPage } from './plan';
import { affineCanvasDump } from './testing/affine-canvas-fixture';
import { storedIndex, storedPageDoc } from './testing/stored-workspace';
import { writePlannedCanvas } from './write-canvas';
import { LABEL_SIZE_PX } from '../../canvas/element';

const board = async () => {
  const plan = await planImport('affine', affineCanvasDump());
  return { plan, page: plan.nodes.find((node): node is PlanPage => node.kind === 'page')! };
};

const noteText = (doc: Y.Doc, field: string) =>
  allBlocks(readFragment(doc.getXmlFragment(field)))
    .map(({ block }) => blockPlainText(block))
    .join('\n');

describe('colours, widths and sizes of AFFiNE canvas elements', () => {
  it.each([
    ['--affine-palette-shape-blue', 'fill', 'blue'],
    ['var(--affine-palette-line-teal)', 'stroke', 'green'],
    ['--affine-palette-shape-magenta', 'fill', 'pink'],
    ['--affine-palette-line-grey', 'stroke', 'gray'],
    ['--affine-palette-transparent', 'fill', 'none'],
    ['--affine-palette-transparent', 'stroke', 'default'],
    ['--affine-palette-shape-black', 'fill', 'gray'],
    ['--affine-palette-line-black', 'stroke', 'default'],
    ['--affine-palette-shape-white', 'fill', 'default'],
    ['--affine-unknown-tone', 'stroke', 'default'],
    ['#e53935', 'stroke', 'red'],
    ['#ffffff', 'fill', 'default'],
    ['transparent', 'fill', 'none'],
    [{ dark: '#000000', normal: '--affine-palette-line-orange' }, 'stroke', 'orange'],
    [{ light: '--affine-palette-shape-purple', normal: '#ff0000', dark: '#000000' }, 'fill', 'purple'],
    [undefined, 'fill', undefined],
  ] as const)('%j as a %s is %s', (value, role, expected) => {
    expect(role === 'fill' ? canvasColour(value, 'fill') : canvasColour(value, 'stroke')).toBe(expected);
  });

  it.each([
    [undefined, 2],
    [0.5, 1],
    [2, 1],
    [3, 2],
    [4, 2],
    [4.5, 4],
    [12, 4],
  ])('stroke width %j is %i', (value, expected) => expect(strokeWidth(value)).toBe(expected));

  it.each([
    ['dash', 'dashed'],
    ['dashed', 'dashed'],
    ['dot', 'dotted'],
    ['Dotted', 'dotted'],
    ['none', 'solid'],
    [undefined, 'solid'],
  ])('stroke style %j is %s', (value, expected) => expect(strokeStyle(value)).toBe(expected));

  it.each([
    [undefined, 4],
    [1, 2],
    [5, 4],
    [7, 8],
    [12, 8],
    [13, 16],
    [40, 16],
  ])('brush width %j snaps to %i', (value, expected) => expect(brushSize(value)).toBe(expected));

  it.each([
    [undefined, 'm'],
    [10, 's'],
    [20, 'm'],
    [24, 'l'],
    ['36', 'l'],
    [40, 'xl'],
    [200, 'xl'],
  ])('font size %j is text size %s', (value, expected) => expect(fontSize(value)).toBe(expected));

  it('snaps label font sizes against the label sizes', () => {
    expect([12, 15, 18, 20, 28].map((px) => fontSize(px, LABEL_SIZE_PX))).toEqual(['s', 'm', 'l', 'l', 'xl']);
  });

  it.each([
    [1, 0.5, 'right'],
    [0, 0.4, 'left'],
    [0.5, 0, 'top'],
    [0.3, 0.9, 'bottom'],
  ] as const)('an end at (%d, %d) of its element keeps the side %s', (x, y, side) => expect(nearestSide(x, y)).toBe(side));

  it.each([
    ['[1,2,3,4]', { x: 1, y: 2, w: 3, h: 4 }],
    [[5, 6, -7, 8], { x: 5, y: 6, w: 0, h: 8 }],
    ['[1,2,3]', null],
    ['not json', null],
    [[1, 2, 3, Infinity], null],
    [undefined, null],
  ])('position %j reads as %j', (value, expected) => expect(readXywh(value)).toEqual(expected));
});

describe('an AFFiNE page with canvas content', () => {
  it('plans every kind of canvas element in canvas order, with the first shown note as the page body', async () => {
    const { page, plan } = await board();
    expect(page).toMatchObject({ mode: 'canvas', content: 'Body text\n\nCanvas: Sprint' });
    expect(page.canvas!.elements).toMatchObject([
      { key: 'e:frame', fields: { type: 'frame', x: -100, y: -100, w: 1000, h: 800, title: 'Sprint', color: 'yellow' } },
      // Notes: 64 and 44 per block, 120 per bookmark, 40 per page link; at least 240 wide.
      { key: PAGE_NOTE_ID, fields: { type: 'note', x: 0, y: 0, w: 500, h: 152, color: 'blue' } },
      { key: 'e:n2', fields: { type: 'note', x: 600, w: 240, h: 108 }, note: 'Doc only', pageOrder: 0 },
      { key: 'e:n3', fields: { type: 'note', y: 300, w: 300, h: 268 }, note: 'Canvas only\n\n<https://example.com/>\n\n[Board](c1)' },
      {
        key: 'e:s1',
        fields: { type: 'shape', shape: 'rounded', fill: 'green', stroke: 'default', strokeWidth: 2, strokeStyle: 'dashed', label: 'Start', labelSize: 'l' },
      },
      { key: 'e:s2', fields: { type: 'shape', shape: 'ellipse', fill: 'none', stroke: 'blue', strokeWidth: 4, strokeStyle: 'solid', label: 'End' } },
      { key: 'e:t1', fields: { type: 'text', x: 100, y: 250, text: 'Hello', size: 'xl', color: 'default', align: 'right' } },
      { key: 'e:b1', fields: { type: 'pen', size: 8, color: 'purple', points: [4, 4, 0.5, 14, 9, 0.5, 24, 4, 0.5] } },
      {
        key: 'e:c1',
        fields: {
          type: 'connector',
          from: { id: 'e:s1', side: 'right' },
          to: { id: 'e:s2', side: 'top' },
          mode: 'elbow',
          startArrow: 'triangle',
          endArrow: 'dot',
          stroke: 'red',
          strokeWidth: 1,
          label: 'next',
        },
      },
      { key: 'e:etext', fields: { type: 'text', text: 'Line one\nLine two', wrap: true, size: 'l', color: 'red', align: 'center', bold: true } },
      { key: 'e:img', fields: { type: 'image', x: 700, y: 300, w: 100, h: 80, alt: 'Chart', naturalW: 64, naturalH: 48 }, file: 'dump/blobs/png' },
      { key: 'e:c2', fields: { type: 'connector', from: { x: 0, y: 500 }, to: { id: PAGE_NOTE_ID }, mode: 'curve', startArrow: 'none', endArrow: 'arrow' } },
      { key: 'link:m1:t1', fields: { type: 'connector', from: { id: 'e:s1' }, to: { id: 'e:t1' }, mode: 'curve', startArrow: 'none', endArrow: 'none' } },
      { key: 'e:video', fields: { type: 'video', w: 640, h: 360, name: 'Demo.mp4', mime: 'video/mp4' }, file: 'dump/blobs/mp4' },
      { key: 'e:pdf', fields: { type: 'note', w: 240, h: 140 }, note: '[Spec.pdf](../dump/blobs/pdf)' },
    ]);
    expect(page.canvas!.elements.find((element) => element.key === 'e:t1')!.fields).not.toHaveProperty('bold');
    expect(plan.blobs.map((blob) => blob.sourcePath)).toEqual(['dump/blobs/png', 'dump/blobs/mp4', 'dump/blobs/pdf']);
    expect(plan.summary).toMatchObject({ pages: 1, canvases: 1, files: 3 });
  });

  it('reports each simplification of the page once, with its count', async () => {
    const { plan } = await board();
    expect(plan.warnings.map((warning) => `${warning.code}: ${warning.message}`)).toEqual([
      'downgraded-content: "Board": doc-only notes also appear on the canvas (1)',
      'downgraded-content: "Board": rotated canvas elements were placed unrotated (2)',
      'missing-file: "Board": images or files missing from the dump were left out (1)',
      'oversized-file: "Board": images or files over the size limit were left out (1)',
      // An element without a position, a bookmark card, an unknown kind and a connector to nothing.
      'skipped-content: "Board": canvas elements of unknown or unusable kinds were left out (4)',
      'downgraded-content: "Board": canvas groups became separate elements (1)',
      'downgraded-content: "Board": canvas references became a text line (1)',
      'downgraded-content: "Board": diamond arrowheads became triangles (1)',
    ]);
  });

  it('writes the canvas into the page document as elements the canvas reads back', async () => {
    const { plan, page } = await board();
    const store = new MemoryStore();
    const result = await executeImportPlan(store, plan, { kind: 'new-workspace', workspaceId: 'w' }, { userId: 'u', pause: async () => {} });
    expect(result).toMatchObject({ pages: 1, canvases: 1, files: 3 });
    const node = listNodes(await storedIndex(store, 'w')).find((candidate) => candidate.title === 'Board')!;
    expect(node.mode).toBe('canvas');
    const doc = await storedPageDoc(store, 'w', node.id);
    const elements = listCanvasElements(doc);
    // Every planned element is valid; frames draw first, the rest in the planned order.
    expect(elements.map((element) => element.type)).toEqual(page.canvas!.elements.map((element) => element.fields.type));
    const byType = (type: CanvasElement['type']) => elements.filter((element) => element.type === type);
    const [start, end] = byType('shape');
    const [text] = byType('text');
    const [link, free, mind] = byType('connector');
    expect(link).toMatchObject({ from: { id: start.id, side: 'right' }, to: { id: end.id, side: 'top' } });
    expect(free).toMatchObject({ from: { x: 0, y: 500 }, to: { id: PAGE_NOTE_ID } });
    expect(mind).toMatchObject({ from: { id: start.id }, to: { id: text.id } });
    // A connector's box is the bounds of its path, not the empty box it was planned with.
    expect(link.w + link.h).toBeGreaterThan(0);
    const [image] = byType('image');
    const [video] = byType('video');
    expect(image).toMatchObject({ src: expect.stringMatching(/^blob:[0-9a-f]{64}$/), naturalW: 64, naturalH: 48 });
    expect(video).toMatchObject({ src: expect.stringMatching(/^blob:[0-9a-f]{64}$/), w: 640, h: 360 });

    expect(noteText(doc, 'content')).toBe('Body text\nCanvas: Sprint');
    const notes = byType('note').filter((note) => note.id !== PAGE_NOTE_ID);
    const content = notes.map((note) => JSON.stringify(readFragment(doc.getXmlFragment(note.type === 'note' ? note.field : '')).toJSON()));
    expect(notes.map((note) => note.type === 'note' && noteText(doc, note.field).split('\n')[0])).toEqual(['Doc only', 'Canvas only', expect.any(String)]);
    // Links inside notes resolve like those of page bodies: to the imported page, and to the stored file.
    expect(content[1]).toContain(`"pageId":"${node.id}"`);
    expect(content[2]).toMatch(/"type":"attachment".*"src":"blob:[0-9a-f]{64}"/);
    expect(notesShownInPage(doc).map((note) => noteText(doc, note.field))).toEqual(['Doc only']);
  });
});

describe('writing a planned canvas', () => {
  const shape = { key: 'box', fields: { type: 'shape' as const, x: 0, y: 0, w: 100, h: 60 } };

  it('places a page note where the board has room when the plan has none', () => {
    const doc = new Y.Doc();
    writePlannedCanvas(doc, { elements: [shape] }, { userId: 'u', fileRef: () => undefined, noteContent: markdownToBlocks, onMissingFile: () => {} });
    const page = listCanvasElements(doc).find((element) => element.id === PAGE_NOTE_ID);
    expect(page).toMatchObject({ type: 'note', x: 152, y: 0, w: 360, h: 120 });
    // Drawn below what the import placed.
    expect(listCanvasElements(doc).map((element) => element.id)[0]).toBe(PAGE_NOTE_ID);
  });

  it('leaves out an element whose file was not stored, and the connectors attached to it', () => {
    const doc = new Y.Doc();
    const missing: string[] = [];
    const canvas: PlanCanvas = {
      elements: [
        { key: PAGE_NOTE_ID, fields: { type: 'note', x: 0, y: 0, w: 400, h: 100 } },
        shape,
        { key: 'pic', fields: { type: 'image', x: 200, y: 0, w: 10, h: 10, naturalW: 10, naturalH: 10 }, file: 'gone.png' },
        { key: 'to-pic', fields: { type: 'connector', from: { id: 'box' }, to: { id: 'pic' } } },
        { key: 'to-page', fields: { type: 'connector', from: { id: 'box' }, to: { id: PAGE_NOTE_ID } } },
      ],
    };
    writePlannedCanvas(doc, canvas, { userId: 'u', fileRef: () => undefined, noteContent: markdownToBlocks, onMissingFile: (path) => missing.push(path) });
    expect(missing).toEqual(['gone.png']);
    expect(listCanvasElements(doc).map((element) => element.type)).toEqual(['note', 'shape', 'connector']);
    expect(listCanvasElements(doc).find((element) => element.id === PAGE_NOTE_ID)).toMatchObject({ w: 400, x: 0 });
  });
});
