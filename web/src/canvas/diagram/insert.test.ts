import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { getCanvasElement, listCanvasElements } from '../surface';
import { createCanvasUndoManager } from '../undo';
import { insertMermaid, type InsertDeps } from './insert';

const BLOB = 'blob:' + 'b'.repeat(64);
const PNG = { mimeType: 'image/png', dataURL: 'data:image/png;base64,AAAA' };

function deps(overrides: Partial<InsertDeps> = {}): InsertDeps & { prepared: unknown[] } {
  const prepared: unknown[] = [];
  return {
    readOnly: false,
    userId: 'u1',
    convert: async () => ({ elements: [] }),
    prepareImage: async (file) => {
      prepared.push(file);
      return { src: BLOB };
    },
    prepared,
    ...overrides,
  };
}

const flow = {
  elements: [
    { type: 'rectangle', id: 'A', x: 0, y: 0, width: 100, height: 50, label: { text: 'A' } },
    { type: 'rectangle', id: 'B', x: 200, y: 0, width: 100, height: 50, label: { text: 'B' } },
    { type: 'arrow', x: 100, y: 25, points: [[0, 0], [100, 0]], start: { id: 'A' }, end: { id: 'B' } },
    { type: 'cloud', x: 0, y: 0 },
  ],
};

describe('inserting Mermaid text for the person', () => {
  it('adds the converted elements in one undo step and says what was left out', async () => {
    const doc = new Y.Doc();
    const { manager } = createCanvasUndoManager(doc);
    const result = await insertMermaid(doc, 'graph LR\nA-->B', { x: 0, y: 0 }, 'center', deps({ convert: async () => flow }));
    if (!result.ok) throw new Error(result.message);
    expect(result.ids).toHaveLength(3);
    expect(getCanvasElement(doc, result.ids[2])).toMatchObject({ type: 'connector', mode: 'elbow', from: { id: result.ids[0] } });
    expect(result.notices).toEqual(['1 part of this diagram could not be converted and was left out.']);
    expect(manager.undoStack).toHaveLength(1);
  });

  it('inserts a picture-only diagram as an image and names its kind', async () => {
    const doc = new Y.Doc();
    const d = deps({
      convert: async () => ({
        elements: [{ type: 'image', x: 0, y: 0, width: 400, height: 300, fileId: 'f' }],
        files: { f: PNG, bad: { mimeType: 'image/png', dataURL: 'data:image/svg+xml,<svg/>' }, gif: { mimeType: 'image/gif', dataURL: 'data:image/gif,x' } },
      }),
    });
    const result = await insertMermaid(doc, 'pie title Pets\n"Dogs": 3', { x: 0, y: 0 }, 'top-left', d);
    expect(result).toMatchObject({ ok: true, notices: ['Pie charts are inserted as an image.'] });
    expect(d.prepared).toEqual([PNG]);
    expect(listCanvasElements(doc).find((e) => e.type === 'image')).toMatchObject({ src: BLOB, x: 0, y: 0, w: 400, h: 300 });
  });

  it.each([
    ['a read-only canvas', deps({ readOnly: true }), 'This canvas is read-only.'],
    ['a converter error', deps({ convert: async () => Promise.reject(new Error('Parse error on line 1:\n\nExpecting NODE')) }), 'Expecting NODE'],
    ['no element list', deps({ convert: async () => ({}) }), 'This diagram could not be converted.'],
    ['nothing readable', deps({ convert: async () => ({ elements: [{ type: 'cloud' }] }) }), 'There is nothing to insert.'],
    [
      'a picture that cannot be drawn',
      deps({ convert: async () => ({ elements: [], files: { f: PNG } }), prepareImage: async () => Promise.reject(new Error('no canvas')) }),
      'The diagram image could not be drawn.',
    ],
  ])('writes nothing for %s', async (_name, d, message) => {
    const doc = new Y.Doc();
    expect(await insertMermaid(doc, 'graph LR\nA-->B', { x: 0, y: 0 }, 'center', d)).toEqual({ ok: false, message });
    expect(listCanvasElements(doc)).toEqual([]);
  });
});
