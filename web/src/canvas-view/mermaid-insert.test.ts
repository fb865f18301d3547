// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { insertMermaid, type InsertDeps } from '../canvas/diagram';
import type { ConnectorElement } from '../canvas/element';
import { listCanvasElements } from '../canvas/surface';
import { createCanvasUndoManager } from '../canvas/undo';
import type { UploadedFile } from '../editor/core/editor-context';
import { decodeDataUrl } from '../editor/convert/data-image';
import { convertMermaid, diagramPicture, rasterScale } from './mermaid-insert';

const SVG_OK = '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><rect width="40" height="20"/></svg>';
const SVG_SCRIPT = '<svg xmlns="http://www.w3.org/2000/svg"><script>alert(1)</script></svg>';
const PNG_BYTES = [0x89, 0x50, 0x4e, 0x47];
const svgUrl = (text: string) => 'data:image/svg+xml;base64,' + btoa(text);
const pngUrl = 'data:image/png;base64,' + btoa(String.fromCharCode(...PNG_BYTES));

/** An uploader that keeps what it was given and answers with numbered references. */
function uploads() {
  const files: File[] = [];
  const upload = async (file: File): Promise<UploadedFile> => {
    files.push(file);
    return { src: 'blob:' + String(files.length).repeat(64) };
  };
  return { files, upload };
}

afterEach(() => vi.restoreAllMocks());

describe('the pictures of a converted diagram', () => {
  it.each([
    ['base64', 'data:image/png;base64,' + btoa('ab'), 'ab'],
    ['percent-encoded', 'data:image/svg+xml,%3Csvg%2F%3E', '<svg/>'],
    ['with a charset', 'data:image/svg+xml;charset=utf-8,%3Csvg%20%2F%3E', '<svg />'],
  ])('decodes a %s data URL without fetching it', (_name, url, text) => {
    expect(new TextDecoder().decode(decodeDataUrl(url)!.bytes)).toBe(text);
  });

  it.each([
    [400, 300, 2],
    [1200, 100, 2],
    [2400, 600, 1],
    [4800, 4800, 0.5],
  ])('draws %i × %i at scale %f', (w, h, scale) => {
    expect(rasterScale(w, h)).toBe(scale);
  });

  it('inserts shapes, connectors and the pictures that pass, each uploaded as diagram.png, in one undo step', async () => {
    const doc = new Y.Doc();
    const { manager } = createCanvasUndoManager(doc);
    const { files, upload } = uploads();
    const rasterise = vi.fn(async () => new Blob(['drawn'], { type: 'image/png' }));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const deps: InsertDeps = {
      readOnly: false,
      userId: 'u1',
      convert: async () => ({
        elements: [
          { type: 'rectangle', id: 'A', x: 0, y: 0, width: 100, height: 50, label: { text: 'A' } },
          { type: 'ellipse', id: 'B', x: 300, y: 0, width: 100, height: 50, label: { text: 'B' } },
          { type: 'arrow', x: 100, y: 25, points: [[0, 0], [200, 0]], start: { id: 'A' }, end: { id: 'B' } },
          { type: 'image', x: 0, y: 100, width: 40, height: 20, fileId: 'svg' },
          { type: 'image', x: 100, y: 100, width: 40, height: 20, fileId: 'png' },
          { type: 'image', x: 200, y: 100, width: 40, height: 20, fileId: 'evil' },
        ],
        files: {
          svg: { mimeType: 'image/svg+xml', dataURL: svgUrl(SVG_OK) },
          png: { mimeType: 'image/png', dataURL: pngUrl },
          evil: { mimeType: 'image/svg+xml', dataURL: svgUrl(SVG_SCRIPT) },
        },
      }),
      prepareImage: diagramPicture({ upload, rasterise }),
    };

    const result = await insertMermaid(doc, 'flowchart LR\nA-->B', { x: 0, y: 0 }, 'center', deps);

    if (!result.ok) throw new Error(result.message);
    expect(rasterise).toHaveBeenCalledExactlyOnceWith(SVG_OK);
    expect(warn).toHaveBeenCalledWith('[mermaid] image rejected by svg-guard: <script> element');
    expect(files.map((f) => [f.name, f.type])).toEqual([
      ['diagram.png', 'image/png'],
      ['diagram.png', 'image/png'],
    ]);
    expect([...new Uint8Array(await files[1].arrayBuffer())]).toEqual(PNG_BYTES);
    const made = listCanvasElements(doc).filter((e) => e.id !== 'page');
    expect(made.map((e) => e.type).sort()).toEqual(['connector', 'image', 'image', 'shape', 'shape']);
    expect(made.filter((e) => e.type === 'image').map((e) => e.type === 'image' && e.src)).toEqual(['blob:' + '1'.repeat(64), 'blob:' + '2'.repeat(64)]);
    expect(result.notices).toEqual(['1 part of this diagram could not be converted and was left out.']);
    expect(manager.undoStack).toHaveLength(1);
  });

  it('leaves pictures out when there is nowhere to upload them', async () => {
    const prepare = diagramPicture({});
    expect(await prepare({ mimeType: 'image/png', dataURL: pngUrl })).toBeNull();
  });
});

describe('the drawing converter', () => {
  it('turns a flowchart of three nodes into three shapes joined by two attached connectors', async () => {
    const doc = new Y.Doc();
    const result = await insertMermaid(doc, 'flowchart LR\n  A[Write] --> B[Review]\n  B --> C[Ship]', { x: 500, y: 500 }, 'center', {
      readOnly: false,
      userId: 'u1',
      convert: convertMermaid,
      prepareImage: async () => null,
    });
    if (!result.ok) throw new Error(result.message);
    const made = listCanvasElements(doc).filter((e) => e.id !== 'page');
    const shapes = made.filter((e) => e.type === 'shape');
    expect(shapes.map((s) => s.type === 'shape' && s.label).sort()).toEqual(['Review', 'Ship', 'Write']);
    const byLabel = new Map(shapes.map((s) => [s.type === 'shape' ? s.label : '', s.id]));
    const links = made.filter((e): e is ConnectorElement => e.type === 'connector').map((c) => [c.from, c.to].map((end) => ('id' in end ? end.id : null)));
    expect(links.sort()).toEqual([[byLabel.get('Write'), byLabel.get('Review')], [byLabel.get('Review'), byLabel.get('Ship')]].sort());
  });

  it('draws a pie chart as one uploaded picture and says so', async () => {
    const doc = new Y.Doc();
    const { files, upload } = uploads();
    const result = await insertMermaid(doc, 'pie title Pets\n  "Dogs": 3\n  "Cats": 2', { x: 0, y: 0 }, 'center', {
      readOnly: false,
      userId: 'u1',
      convert: convertMermaid,
      prepareImage: diagramPicture({ upload, rasterise: async () => new Blob(['drawn'], { type: 'image/png' }) }),
    });
    expect(result).toMatchObject({ ok: true, notices: ['Pie charts are inserted as an image.'] });
    expect(files.map((f) => f.name)).toEqual(['diagram.png']);
    expect(listCanvasElements(doc).filter((e) => e.id !== 'page')).toMatchObject([{ type: 'image', src: 'blob:' + '1'.repeat(64) }]);
  });

  it('gives the parser error as its last line', async () => {
    const result = await insertMermaid(new Y.Doc(), 'flowchart LR\n  A -->', { x: 0, y: 0 }, 'center', {
      readOnly: false,
      userId: 'u1',
      convert: convertMermaid,
      prepareImage: async () => null,
    });
    expect(result).toEqual({ ok: false, message: "Expecting 'NODE_STRING', got 'EOF'" });
  });
});
