import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type * as Y from 'yjs';
import { fieldsOf, putRaw, TEST_BLOB } from '../canvas/test-canvas';
import { setEncrypted } from '../documents/tree-changes';
import { markdownToBlocks } from '../editor/convert';
import { writeFragment } from '../editor/schema';
import { HINT_LARGE, HINT_SUMMARY } from './canvas-outline';
import { openAgentWorkspace, type AgentWorkspace } from './testing/agent-workspace';

let w: AgentWorkspace;
beforeEach(async () => {
  w = await openAgentWorkspace('page Board\nfolder Box');
});
afterEach(() => w.close());

const put = (doc: Y.Doc, id: string, type: string, fields: Record<string, unknown> = {}) => putRaw(doc, id, fieldsOf(type, id, fields));
const note = (doc: Y.Doc, id: string, markdown: string, fields: Record<string, unknown> = {}) => {
  put(doc, id, 'note', fields);
  writeFragment(doc.getXmlFragment(id === 'page' ? 'content' : 'note:' + id), markdownToBlocks(markdown), 'local');
};
const read = (input: Record<string, unknown> = {}) => w.call('read_canvas', { pageId: 'Board', ...input });
type Element = { id: string } & Record<string, unknown>;

/** A row of labelled shapes, 200 units apart, optionally inside one frame. */
async function shapes(count: number, label = (i: number) => 'Item ' + i) {
  await w.withPage('Board', (doc) => {
    for (let i = 0; i < count; i++) put(doc, 's' + i, 'shape', { x: (i % 20) * 200, y: Math.floor(i / 20) * 200, z: 'a' + String(i).padStart(4, '0'), label: label(i) });
  });
}

describe('read_canvas in full', () => {
  beforeEach(async () => {
    await w.withPage('Board', (doc) => {
      note(doc, 'page', 'Line one\n\nLine two\n\nLine three\n\nLine four\n\nLine five\n\nLine six', { x: 0, y: -400, z: 'a0' });
      note(doc, 'n1', 'Buy **milk**', { x: 0, y: 0, z: 'a1', color: 'yellow' });
      put(doc, 's1', 'shape', { x: 500, y: 0, z: 'a2', label: 'Decide', shape: 'diamond', fill: 'blue' });
      put(doc, 'c1', 'connector', { from: { id: 'n1' }, to: { id: 's1' }, z: 'a3', label: 'then' });
      put(doc, 't1', 'text', { x: 0, y: 300, z: 'a4', text: 'Caption', bold: true, size: 'l' });
      put(doc, 'p1', 'pen', { x: 900, y: 900, z: 'a5' });
      put(doc, 'i1', 'image', { x: 1200, y: 0, z: 'a6', src: TEST_BLOB, alt: 'Logo' });
      put(doc, 'f1', 'frame', { x: -50, y: -50, w: 1000, h: 500, z: 'a0', title: 'Flow', color: 'green' });
    });
  });

  it('lists every element with its own fields, the page note first, and the connections', async () => {
    const answer = await read();
    expect(answer).toMatchObject({ pageId: 'Board', title: 'Board', mode: 'page', trashed: false, detail: 'full', total: 8, counts: { note: 2, shape: 1, connector: 1, text: 1, pen: 1, image: 1, frame: 1 } });
    expect(answer.hint).toBeUndefined();
    const byId = new Map((answer.elements as Element[]).map((e) => [e.id, e]));
    expect((answer.elements as Element[])[0].id).toBe('page');
    expect(byId.get('page')!.text).toBe('Line one\nLine two\nLine three\nLine four\nLine five');
    expect(byId.get('n1')).toEqual({ id: 'n1', type: 'note', madeBy: 'person', box: { x: 0, y: 0, w: 360, h: 120 }, text: 'Buy **milk**', frame: 'f1', color: 'yellow' });
    expect(byId.get('s1')).toMatchObject({ text: 'Decide', shape: 'diamond', color: 'blue', frame: 'f1' });
    expect(byId.get('c1')).toMatchObject({ from: 'n1', to: 's1', text: 'then' });
    expect(byId.get('t1')).toMatchObject({ text: 'Caption', size: 'l', bold: true, frame: 'f1' });
    expect(byId.get('p1')).toMatchObject({ drawing: true });
    expect(byId.get('i1')).toMatchObject({ alt: 'Logo', file: 'a'.repeat(64), text: 'Logo' });
    expect(byId.get('f1')).toMatchObject({ text: 'Flow', color: 'green' });
    expect(byId.get('n1')!.neighbours).toBeUndefined();
    expect(answer.edges).toEqual([{ id: 'c1', from: 'n1', to: 's1', label: 'then' }]);
    expect(answer.outline).toBe('8 elements; Buy **milk** -> Decide; note "Line one\nLine two\nLine three\nL"; text "Caption"; drawing; image "Logo" file ' + 'a'.repeat(64));
  });

  it('reads one frame with the neighbours of its elements', async () => {
    const answer = await read({ frameId: 'f1' });
    expect(answer).toMatchObject({ detail: 'full', frame: 'f1', counts: { frame: 1, note: 1, shape: 1, connector: 1, text: 1 } });
    const byId = new Map((answer.elements as Element[]).map((e) => [e.id, e]));
    // The page note counts too, though it lies outside the frame.
    expect(byId.get('n1')!.neighbours).toEqual({ right: 's1', above: 'page', below: 't1' });
    expect(byId.get('t1')!.neighbours).toEqual({ above: 'n1' });
    expect(answer.outline).toMatch(/^Frame "Flow"; Buy \*\*milk\*\* -> Decide; text "Caption" below Buy \*\*milk\*\*$/);
  });

  it('finds elements by every word of a query', async () => {
    const answer = await read({ query: 'MILK buy' });
    expect(answer).toMatchObject({ matches: 1, outline: expect.stringMatching(/^1 match for "MILK buy"/) });
    expect((answer.elements as Element[]).map((e) => e.id)).toEqual(['n1']);
  });

  it.each([
    ['a missing frame', { frameId: 'zz' }, { error: 'Frame not found: zz', code: 'NOT_FOUND', pageId: 'Board' }],
    ['an element that is no frame', { frameId: 's1' }, { error: 's1 is not a frame', code: 'INVALID_INPUT', pageId: 'Board' }],
    ['a folder', { pageId: 'Box' }, { error: 'Page not found: Box', pageId: 'Box' }],
  ])('refuses %s', async (_, input, expected) => {
    expect(await read(input)).toEqual(expected);
  });

  it('refuses an encrypted page', async () => {
    setEncrypted(w.index, ['Board'], true);
    expect(await read()).toEqual({ error: 'This page is end-to-end encrypted. Open it in the Norvane app.', pageId: 'Board' });
  });
});

describe('read_canvas on large boards', () => {
  it('summarises a board of 151 elements unless asked for everything', async () => {
    await shapes(151);
    const summary = await read();
    expect(summary).toMatchObject({ detail: 'summary', total: 151, hint: HINT_SUMMARY, frames: [], outline: '151 elements; 0 frames; 151 outside frames' });
    expect(summary.elements).toBeUndefined();
    const regions = summary.regions as { counts: Record<string, number>; texts: string[] }[];
    expect(regions.reduce((sum, region) => sum + region.counts.shape, 0)).toBe(151);
    expect(regions[0].texts).toEqual(['Item 0', 'Item 1', 'Item 2']);
    const full = await read({ detail: 'full' });
    expect(full).toMatchObject({ detail: 'full', hint: HINT_LARGE });
    expect(full.elements).toHaveLength(151);
  });

  it('answers the first 100 of 150 matches and says it cut them', async () => {
    await shapes(160, (i) => (i < 150 ? 'Task ' + i : 'Other'));
    const answer = await read({ query: 'task' });
    expect(answer).toMatchObject({ matches: 150, truncated: true, outline: expect.stringMatching(/^150 matches for "task"/) });
    expect(answer.elements).toHaveLength(100);
    // A query's outline names at most 12 flow lines.
    expect((answer.outline as string).split('; ')).toHaveLength(13);
  });

  it('summarises frames with their counts and first texts, and cuts the outline at 700 characters', async () => {
    await shapes(40, (i) => 'x'.repeat(50) + i);
    await w.withPage('Board', (doc) => {
      for (let i = 0; i < 12; i++) put(doc, 'f' + i, 'frame', { x: i * 10000, y: 5000, title: 'Frame number ' + i + ' ' + 'y'.repeat(40) });
      put(doc, 'inner', 'text', { x: 10, y: 5010, text: 'Inside' });
    });
    const answer = await read({ detail: 'summary' });
    const frames = answer.frames as { id: string; counts: Record<string, number>; texts: string[] }[];
    expect(frames[0]).toMatchObject({ id: 'f0', counts: { text: 1 }, texts: ['Inside'] });
    const outline = answer.outline as string;
    expect(outline.startsWith('53 elements; 12 frames; 40 outside frames; frames: "Frame number 0 yyyyyyyyyyyyyyy"')).toBe(true);
    expect(outline).toContain(', ...');
    const framed = await read({ frameId: 'f0', detail: 'summary' });
    expect(framed).toMatchObject({ detail: 'summary', frame: 'f0', outline: '2 elements; 1 frame; frames: "Frame number 0 yyyyyyyyyyyyyyy"' });
    expect(framed.regions).toBeUndefined();
  });
});
