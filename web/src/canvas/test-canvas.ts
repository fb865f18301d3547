// Canvas fixtures: a page document with elements written straight into the surface map, so tests can store
// exactly the fields they mean (including broken ones) without going through the edits.
import * as Y from 'yjs';
import type { CanvasElement } from './element';
import { surfaceOf } from './names';
import { listCanvasElements } from './surface';

type Fields = Record<string, unknown>;

const BLOB = 'blob:' + 'a'.repeat(64);

/** One valid stored element per type; tests override or remove (undefined) fields. */
export const VALID: Record<string, Fields> = {
  note: { type: 'note', x: 0, y: 0, w: 360, h: 120, z: 'a1', color: 'default' },
  text: { type: 'text', x: 0, y: 0, w: 200, h: 28, z: 'a1', text: 'hello', size: 'm', color: 'default', align: 'left' },
  shape: {
    type: 'shape',
    x: 0,
    y: 0,
    w: 160,
    h: 100,
    z: 'a1',
    shape: 'rect',
    fill: 'default',
    stroke: 'default',
    strokeWidth: 2,
    strokeStyle: 'solid',
    label: '',
    labelSize: 'm',
  },
  connector: {
    type: 'connector',
    x: 0,
    y: 0,
    w: 0,
    h: 0,
    z: 'a1',
    from: { x: 0, y: 0 },
    to: { x: 100, y: 0 },
    mode: 'straight',
    startArrow: 'none',
    endArrow: 'arrow',
    stroke: 'default',
    strokeWidth: 2,
    strokeStyle: 'solid',
  },
  pen: { type: 'pen', x: 0, y: 0, w: 10, h: 10, z: 'a1', points: [0, 0, 0.5, 5, 5, 1], color: 'default', size: 4 },
  image: { type: 'image', x: 0, y: 0, w: 50, h: 40, z: 'a1', src: 'https://example.org/a.png', naturalW: 50, naturalH: 40 },
  video: {
    type: 'video',
    x: 0,
    y: 0,
    w: 640,
    h: 360,
    z: 'a1',
    src: BLOB,
    name: 'clip.mp4',
    mime: 'video/mp4',
    naturalW: 1280,
    naturalH: 720,
  },
  audio: { type: 'audio', x: 0, y: 0, w: 360, h: 72, z: 'a1', src: BLOB, name: 'song.mp3', mime: 'audio/mpeg' },
  frame: { type: 'frame', x: 0, y: 0, w: 480, h: 320, z: 'a1', title: 'Frame', color: 'default' },
};

export const TEST_BLOB = BLOB;

/** A valid element of `type` with `overrides` applied; a note gets the field its id needs. */
export function fieldsOf(type: string, id: string, overrides: Fields = {}): Fields {
  const fields: Fields = { ...VALID[type] };
  if (type === 'note') fields.field = id === 'page' ? 'content' : `note:${id}`;
  for (const [key, value] of Object.entries(overrides)) {
    if (value === undefined) delete fields[key];
    else fields[key] = value;
  }
  return fields;
}

/** Writes the fields as a raw map, text fields as given (a string stays a plain string). */
export function putRaw(doc: Y.Doc, id: string, fields: Fields): void {
  const map = new Y.Map<unknown>();
  for (const [key, value] of Object.entries(fields)) map.set(key, value);
  surfaceOf(doc).set(id, map);
}

/** A document holding the given elements, each `[id, type, overrides]`. */
export function canvasDoc(...elements: [string, string, Fields?][]): Y.Doc {
  const doc = new Y.Doc();
  for (const [id, type, overrides] of elements) putRaw(doc, id, fieldsOf(type, id, overrides));
  return doc;
}

/** The valid elements of a document built by `canvasDoc`, in draw order. */
export function canvasElements(...elements: [string, string, Fields?][]): CanvasElement[] {
  return listCanvasElements(canvasDoc(...elements));
}
