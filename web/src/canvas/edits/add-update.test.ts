import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import type { ConnectorElement } from '../element';
import { ORIGIN_CANVAS, ORIGIN_CANVAS_MEASURE, ORIGIN_CANVAS_TEXT, surfaceOf } from '../names';
import { getCanvasElement, listCanvasElements } from '../surface';
import { addCanvasElements, replaceCanvasElement } from './add';
import { setCanvasText, setMeasuredNoteHeight, setMeasuredTextSize, updateCanvasElement, updateCanvasElements } from './update';

const NOW = new Date('2026-03-01T10:00:00Z').getTime();

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});
afterEach(() => vi.useRealTimers());

function originsOf(doc: Y.Doc): unknown[] {
  const origins: unknown[] = [];
  doc.on('afterTransaction', (tr: Y.Transaction) => {
    if (tr.changed.size > 0) origins.push(tr.origin);
  });
  return origins;
}

/** Two shapes 200 apart, joined by a connector. */
function joined() {
  const doc = new Y.Doc();
  const [a, b] = addCanvasElements(
    doc,
    [
      { type: 'shape', x: 0, y: 0, w: 100, h: 100 },
      { type: 'shape', x: 300, y: 0, w: 100, h: 100 },
    ],
    'u1',
  );
  const [c] = addCanvasElements(doc, [{ type: 'connector', from: { id: a }, to: { id: b } }], 'u1');
  const connector = () => getCanvasElement(doc, c) as ConnectorElement;
  return { doc, a, b, c, connector };
}

describe('adding elements', () => {
  it('fills defaults, stamps the maker and keeps each group on top of its own', () => {
    const doc = new Y.Doc();
    const origins = originsOf(doc);
    const [frame, note, text] = addCanvasElements(doc, [{ type: 'frame' }, { type: 'note', w: 5000 }, { type: 'text', text: 'Hi' }], 'u1');
    expect(origins).toEqual([ORIGIN_CANVAS_MEASURE, ORIGIN_CANVAS]);
    expect(getCanvasElement(doc, frame)).toMatchObject({ w: 480, h: 320, title: 'Frame', createdAt: NOW, createdBy: 'u1', updatedAt: NOW });
    expect(getCanvasElement(doc, note)).toMatchObject({ w: 1600, h: 120, field: `note:${note}` });
    expect(surfaceOf(doc).get(text)!.get('text')).toBeInstanceOf(Y.Text);
    expect(listCanvasElements(doc).map((e) => e.id)).toEqual([frame, 'page', note, text]);
  });

  it.each([
    ['a narrow note', { type: 'note', w: 10 }, { w: 240 }],
    ['a narrow text', { type: 'text', w: 3 }, { w: 24 }],
    ['a tall audio clip', { type: 'audio', src: 'blob:' + 'b'.repeat(64), name: 'a', mime: 'audio/ogg', w: 2000, h: 500 }, { w: 960, h: 72 }],
    ['a large video', { type: 'video', src: 'blob:' + 'b'.repeat(64), name: 'v', mime: 'video/webm', naturalW: 1920, naturalH: 1080 }, { w: 640, h: 360 }],
    ['an image', { type: 'image', src: 'https://example.org/p.png', naturalW: 30, naturalH: 20 }, { w: 30, h: 20, alt: '' }],
  ] as const)('keeps %s within its limits', (_name, input, expected) => {
    const doc = new Y.Doc();
    const [id] = addCanvasElements(doc, [input as never], 'u1');
    expect(getCanvasElement(doc, id)).toMatchObject(expected);
  });

  it('fits a new connector box to its path', () => {
    const { connector } = joined();
    expect(connector()).toMatchObject({ x: 100, y: 50, w: 200, h: 0 });
  });

  it('replaces an element in place, keeping its z', () => {
    const { doc, a } = joined();
    const z = getCanvasElement(doc, a)!.z;
    vi.setSystemTime(NOW + 1000);
    expect(replaceCanvasElement(doc, a, { type: 'audio', src: 'blob:' + 'c'.repeat(64), name: 'x', mime: 'audio/wav', h: 10 }, 'u2')).toBe(true);
    expect(getCanvasElement(doc, a)).toMatchObject({ type: 'audio', z, h: 72, createdBy: 'u2', createdAt: NOW + 1000 });
    expect(replaceCanvasElement(doc, 'missing', { type: 'note' }, 'u2')).toBe(false);
  });
});

describe('updating elements', () => {
  it('clamps, removes undefined fields, leaves fixed ones and stamps the time', () => {
    const { doc, a, c, connector } = joined();
    vi.setSystemTime(NOW + 5);
    updateCanvasElement(doc, c, { labelPos: 3, label: 'Yes', createdBy: 'intruder', type: 'shape' });
    expect(connector()).toMatchObject({ labelPos: 0.9, label: 'Yes', createdBy: 'u1', type: 'connector', updatedAt: NOW + 5 });
    updateCanvasElement(doc, a, { w: -40 });
    expect(getCanvasElement(doc, a)!.w).toBe(1);
    updateCanvasElement(doc, c, { labelPos: undefined });
    expect(surfaceOf(doc).get(c)!.has('labelPos')).toBe(false);
  });

  it.each([
    ['another mode', { mode: 'curve' }, false],
    ['a new end', { to: { x: 0, y: 500 } }, false],
    ['a new route with the ends', { to: { x: 0, y: 500 }, route: { lanes: [{ d: 'h', at: 30 }] } }, true],
    ['a colour', { stroke: 'red' }, true],
  ])('keeps or drops a route on a patch of %s', (_name, patch, kept) => {
    const { doc, c, connector } = joined();
    updateCanvasElement(doc, c, { mode: 'elbow', route: { lanes: [{ d: 'v', at: 200 }] } });
    updateCanvasElement(doc, c, patch);
    expect(connector().route !== undefined).toBe(kept);
  });

  it('re-routes connectors attached to moved elements', () => {
    const { doc, b, connector } = joined();
    updateCanvasElements(doc, [b], { y: 200 });
    expect(connector()).toMatchObject({ x: 100, y: 50, w: 200, h: 200 });
  });

  it('does nothing for a missing or invalid element', () => {
    const doc = new Y.Doc();
    const origins = originsOf(doc);
    expect(updateCanvasElement(doc, 'missing', { x: 1 })).toBe(false);
    expect(origins).toEqual([]);
  });
});

describe('texts', () => {
  it('edits only the changed middle, so concurrent typing survives', () => {
    const { doc, a } = joined();
    setCanvasText(doc, a, 'label', 'Hello world');
    const other = new Y.Doc();
    Y.applyUpdate(other, Y.encodeStateAsUpdate(doc));
    setCanvasText(doc, a, 'label', 'Hello brave world');
    setCanvasText(other, a, 'label', 'Hello world!');
    Y.applyUpdate(doc, Y.encodeStateAsUpdate(other));
    expect(getCanvasElement(doc, a)).toMatchObject({ label: 'Hello brave world!' });
  });

  it('turns a plain string into collaborative text, under the text origin, and refuses other fields', () => {
    const { doc, a, c, connector } = joined();
    surfaceOf(doc).get(a)!.set('label', 'plain');
    const origins = originsOf(doc);
    expect(setCanvasText(doc, a, 'label', 'plain text')).toBe(true);
    expect(surfaceOf(doc).get(a)!.get('label')).toBeInstanceOf(Y.Text);
    expect(setCanvasText(doc, a, 'title', 'no')).toBe(false);
    setCanvasText(doc, c, 'label', 'A label that widens the box');
    expect(origins).toEqual([ORIGIN_CANVAS_TEXT, ORIGIN_CANVAS_TEXT]);
    expect(connector().h).toBeGreaterThan(0);
  });
});

describe('measured sizes', () => {
  it('stores a text size unless within 1, and never the width of a wrapping text', () => {
    const doc = new Y.Doc();
    const [t] = addCanvasElements(doc, [{ type: 'text', w: 100, h: 28 }], 'u1');
    const origins = originsOf(doc);
    expect(setMeasuredTextSize(doc, t, { w: 100.5, h: 28.9 })).toBe(false);
    expect(setMeasuredTextSize(doc, t, { w: 10, h: 28 })).toBe(true);
    expect(getCanvasElement(doc, t)).toMatchObject({ w: 24, h: 28 });
    updateCanvasElement(doc, t, { wrap: true });
    expect(setMeasuredTextSize(doc, t, { w: 300, h: 28 })).toBe(false);
    expect(setMeasuredTextSize(doc, t, { w: 300, h: 60 })).toBe(true);
    expect(getCanvasElement(doc, t)).toMatchObject({ w: 24, h: 60 });
    expect(origins).toEqual([ORIGIN_CANVAS_MEASURE, ORIGIN_CANVAS, ORIGIN_CANVAS_MEASURE]);
  });

  it('stores a note height rounded, unless within 1', () => {
    const doc = new Y.Doc();
    const [n] = addCanvasElements(doc, [{ type: 'note' }], 'u1');
    expect(setMeasuredNoteHeight(doc, n, 120.8)).toBe(false);
    expect(setMeasuredNoteHeight(doc, n, 240.6)).toBe(true);
    expect(getCanvasElement(doc, n)!.h).toBe(241);
    expect(setMeasuredNoteHeight(doc, 'missing', 10)).toBe(false);
  });
});
