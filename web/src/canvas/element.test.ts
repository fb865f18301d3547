import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { readCanvasElement, readElementFields } from './element';
import { surfaceOf } from './names';
import { getCanvasElement, listCanvasElements } from './surface';
import { canvasDoc, fieldsOf, putRaw, TEST_BLOB } from './test-canvas';

type Fields = Record<string, unknown>;

function read(type: string, overrides: Fields, id = 'e1') {
  const doc = new Y.Doc();
  putRaw(doc, id, fieldsOf(type, id, overrides));
  return readCanvasElement(id, surfaceOf(doc).get(id));
}

const lanes = (n: number) => Array.from({ length: n }, (_, i) => ({ d: i % 2 ? 'h' : 'v', at: i }));

describe('readCanvasElement', () => {
  it('reads a valid element of every type', () => {
    for (const type of ['note', 'text', 'shape', 'connector', 'pen', 'image', 'video', 'audio', 'frame']) {
      expect(read(type, {}), type).toMatchObject({ id: 'e1', type });
    }
  });

  it.each<[string, string, Fields]>([
    ['a negative width', 'shape', { w: -1 }],
    ['a negative height', 'note', { h: -1 }],
    ['an infinite x', 'text', { x: Infinity }],
    ['a y given as text', 'text', { y: '4' }],
    ['an empty z', 'shape', { z: '' }],
    ['no z', 'frame', { z: undefined }],
    ['a z that is a number', 'frame', { z: 3 }],
    ['an unknown type', 'shape', { type: 'sticker' }],
    ['a createdAt given as text', 'text', { createdAt: 'yesterday' }],
    ['a createdBy that is not text', 'text', { createdBy: 7 }],
    ['a note whose field names another element', 'note', { field: 'note:other' }],
    ['a note colour outside the palette', 'note', { color: 'teal' }],
    ['a note with showInPage false', 'note', { showInPage: false }],
    ['a note with an empty page order', 'note', { pageOrder: '' }],
    ['a text without text', 'text', { text: undefined }],
    ['a text size outside s..xl', 'text', { size: 'xxl' }],
    ['a text aligned to justify', 'text', { align: 'justify' }],
    ['a text with bold false', 'text', { bold: false }],
    ['an unknown shape kind', 'shape', { shape: 'star' }],
    ['a shape fill outside the palette', 'shape', { fill: 'teal' }],
    ['a stroke width of 3', 'shape', { strokeWidth: 3 }],
    ['a wavy stroke', 'shape', { strokeStyle: 'wavy' }],
    ['a shape without a label', 'shape', { label: undefined }],
    ['a connector on itself', 'connector', { from: { id: 'e1' } }],
    ['a connector end on an unknown side', 'connector', { to: { id: 'a', side: 'middle' } }],
    ['a free end off the board', 'connector', { to: { x: NaN, y: 0 } }],
    ['a connector end that is not an object', 'connector', { from: 'a' }],
    ['an unknown connector mode', 'connector', { mode: 'zigzag' }],
    ['an unknown arrow', 'connector', { endArrow: 'star' }],
    ['pen points not in threes', 'pen', { points: [0, 0, 0.5, 1] }],
    ['no pen points', 'pen', { points: [] }],
    ['a pressure above 1', 'pen', { points: [0, 0, 1.5] }],
    ['a pen size of 3', 'pen', { size: 3 }],
    ['an image without a source', 'image', { src: '' }],
    ['an image without a natural width', 'image', { naturalW: undefined }],
    ['a video from an address', 'video', { src: 'https://example.org/clip.mp4' }],
    ['a video poster from an address', 'video', { poster: 'https://example.org/p.png' }],
    ['a video of another type', 'video', { mime: 'video/ogg' }],
    ['a video of negative duration', 'video', { duration: -1 }],
    ['a video of no natural width', 'video', { naturalW: 0 }],
    ['an audio clip from an upper-case hash', 'audio', { src: 'blob:' + 'A'.repeat(64) }],
    ['an audio clip of another type', 'audio', { mime: 'audio/aac' }],
    ['a frame without a title', 'frame', { title: undefined }],
  ])('skips %s', (_name, type, overrides) => {
    expect(read(type, overrides)).toBeNull();
  });

  it('takes the page note by its own fragment only', () => {
    expect(read('note', { field: 'content' }, 'page')).toMatchObject({ field: 'content' });
    expect(read('note', { field: 'note:page' }, 'page')).toBeNull();
    expect(read('note', { field: 'content' }, 'n1')).toBeNull();
  });

  it.each<[string, string, Fields, Fields]>([
    ['missing stamps', 'shape', { createdAt: undefined, createdBy: undefined, updatedAt: undefined }, { createdAt: 0, createdBy: '', updatedAt: 0 }],
    ['a label position of 2', 'connector', { labelPos: 2 }, { labelPos: 0.9 }],
    ['a label position of "x"', 'connector', { labelPos: 'x' }, { labelPos: 0.5 }],
    ['a label position of -1', 'connector', { labelPos: -1 }, { labelPos: 0.1 }],
    ['a connector without label or label size', 'connector', {}, { label: '', labelSize: 's', labelPos: 0.5 }],
    ['an unknown label size', 'connector', { labelSize: 'huge' }, { labelSize: 's' }],
    ['an image without alt text', 'image', {}, { alt: '' }],
    ['an image from any address', 'image', { src: 'anything at all' }, { src: 'anything at all' }],
    ['a sealed video with a poster', 'video', { src: 'e' + TEST_BLOB, poster: TEST_BLOB }, { src: 'e' + TEST_BLOB, poster: TEST_BLOB }],
    ['a flag set to true', 'text', { bold: true, wrap: true }, { bold: true, wrap: true }],
    ['an open shape', 'shape', { fill: 'none' }, { fill: 'none' }],
  ])('reads %s', (_name, type, overrides, expected) => {
    expect(read(type, overrides)).toMatchObject(expected);
  });

  it('cuts media names to 255 characters, counted as code points', () => {
    const name = '🎵'.repeat(300);
    expect(read('audio', { name })).toMatchObject({ name: '🎵'.repeat(255) });
  });

  it.each<[string, unknown]>([
    ['no lanes', { lanes: [] }],
    ['65 lanes', { lanes: lanes(65) }],
    ['two vertical lanes in a row', { lanes: [{ d: 'v', at: 1 }, { d: 'v', at: 2 }] }],
    ['a lane of unknown axis', { lanes: [{ d: 'x', at: 1 }] }],
    ['a lane at no position', { lanes: [{ d: 'h', at: null }] }],
    ['an unknown side', { lanes: [{ d: 'h', at: 1 }], from: 'middle' }],
  ])('reads a route with %s as absent, keeping the connector', (_name, route) => {
    const connector = read('connector', { route });
    expect(connector).not.toBeNull();
    expect(connector).not.toHaveProperty('route');
  });

  it('keeps a route of 64 alternating lanes', () => {
    expect(read('connector', { route: { lanes: lanes(64), to: 'left' } })).toMatchObject({ route: { lanes: lanes(64), to: 'left' } });
  });

  it('reads collaborative and plain texts alike', () => {
    expect(read('text', { text: new Y.Text('typed') })).toMatchObject({ text: 'typed' });
    expect(read('frame', { title: new Y.Text('Plan') })).toMatchObject({ title: 'Plan' });
  });

  it('gives null for a value that is not a map, and for a getter that throws', () => {
    expect(readCanvasElement('e1', { type: 'note' })).toBeNull();
    expect(
      readElementFields('e1', () => {
        throw new Error('foreign value');
      }),
    ).toBeNull();
  });
});

describe('listing the surface', () => {
  it('leaves invalid entries out and untouched', () => {
    const doc = canvasDoc(['bad', 'shape', { w: -1 }], ['empty-z', 'shape', { z: '' }], ['ok', 'shape']);
    surfaceOf(doc).set('plain', 'not a map' as never);
    const before = JSON.stringify(surfaceOf(doc).toJSON());
    expect(listCanvasElements(doc).map((e) => e.id)).toEqual(['ok']);
    expect(getCanvasElement(doc, 'bad')).toBeNull();
    expect(JSON.stringify(surfaceOf(doc).toJSON())).toBe(before);
  });
});
