import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { WELCOME_CANVAS_NOTE } from '../documents/starter';
import { blockPlainText, allBlocks, readFragment } from '../editor/schema';
import type { CanvasElement, ConnectorElement } from './element';
import { elementsInFrame } from './geometry/hit-test';
import { applyStarterCanvas } from './starter-canvas';
import { listCanvasElements } from './surface';

const textOf = (doc: Y.Doc, field: string) => allBlocks(readFragment(doc.getXmlFragment(field))).map((b) => blockPlainText(b.block)).join('\n');

describe('the starter canvas', () => {
  it('lays out the page note and three frames with their contents, joined by connectors', () => {
    const doc = new Y.Doc();
    expect(applyStarterCanvas(doc, 'u1')).toBe(true);
    const all = listCanvasElements(doc);
    const byTitle = (title: string) => all.find((e) => e.type === 'frame' && e.title === title)!;
    const inside = (title: string) => elementsInFrame(byTitle(title) as Extract<CanvasElement, { type: 'frame' }>, all);
    expect(textOf(doc, 'content')).toBe(WELCOME_CANVAS_NOTE);

    const notes = inside('Sticky notes');
    expect(notes.map((n) => (n.type === 'note' ? n.color : n.type))).toEqual(['yellow', 'blue', 'green']);
    expect(notes.map((n) => textOf(doc, (n as Extract<CanvasElement, { type: 'note' }>).field))).toEqual([
      'Notes hold any blocks, like a page: lists, checkboxes, images.',
      'Double-click a note to write in it.',
      'Drag a note to move it.',
    ]);

    const steps = inside('Shapes and arrows').filter((e) => e.type === 'shape');
    expect(steps.map((s) => s.type === 'shape' && [s.shape, s.label])).toEqual([
      ['rounded', 'Capture'],
      ['rounded', 'Sort'],
      ['rounded', 'Do'],
    ]);
    const turn = inside('Your turn');
    expect(turn.map((e) => e.type)).toEqual(['text', 'note']);
    expect(turn[0]).toMatchObject({ wrap: true });

    const connectors = all.filter((e): e is ConnectorElement => e.type === 'connector');
    const ends = connectors.map((c) => [c.mode, 'id' in c.from && c.from.id, 'id' in c.to && c.to.id, c.label]);
    expect(ends).toEqual([
      ['elbow', steps[0].id, steps[1].id, ''],
      ['elbow', steps[1].id, steps[2].id, 'when it is ready'],
      ['curve', notes[0].id, steps[0].id, ''],
    ]);
  });

  it('leaves a surface that already holds something alone', () => {
    const doc = new Y.Doc();
    applyStarterCanvas(doc, 'u1');
    const count = listCanvasElements(doc).length;
    expect(applyStarterCanvas(doc, 'u1')).toBe(false);
    expect(listCanvasElements(doc)).toHaveLength(count);
  });
});
