import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import type { ConnectorElement, FrameElement, ShapeElement } from '../element';
import { elementsInFrame } from '../geometry/hit-test';
import { getCanvasElement, listCanvasElements } from '../surface';
import { canvasDoc } from '../test-canvas';
import { createCanvasUndoManager } from '../undo';
import { addCanvasDiagram, DiagramError, labelBox } from './add-diagram';

const OPTIONS = { userId: 'bot' };
const SUPPORTED = 'flowchart (graph, flowchart); state (stateDiagram, stateDiagram-v2)';

const pageOnly = () => canvasDoc(['page', 'note', { x: 0, y: 0, w: 720, h: 160, z: 'a0' }]);

function draw(mermaid: string, doc = pageOnly()) {
  const result = addCanvasDiagram(doc, { mermaid }, OPTIONS);
  const elements = listCanvasElements(doc).filter((e) => result.created.includes(e.id));
  const shape = (id: string) => getCanvasElement(doc, result.nodeIds[id]) as ShapeElement;
  const connectors = elements.filter((e): e is ConnectorElement => e.type === 'connector');
  return { doc, result, elements, shape, connectors };
}

const overlap = (a: ShapeElement, b: ShapeElement) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

describe('drawing a flowchart', () => {
  it('draws "graph LR; A-->B" as two boxes left to right joined by an elbow arrow to B', () => {
    const { result, shape, connectors } = draw('graph LR; A-->B');
    const [a, b] = [shape('A'), shape('B')];
    expect([a, b].map((s) => [s.shape, s.label])).toEqual([
      ['rect', 'A'],
      ['rect', 'B'],
    ]);
    expect(b.x).toBeGreaterThan(a.x + a.w);
    expect(a.y).toBe(b.y);
    expect(connectors).toHaveLength(1);
    expect(connectors[0]).toMatchObject({ from: { id: a.id }, to: { id: b.id }, mode: 'elbow', startArrow: 'none', endArrow: 'arrow' });
    expect(result).toMatchObject({ kind: 'flowchart', detail: '2 nodes, 1 connector.', summary: 'Drew a flowchart diagram: 2 nodes, 1 connector.' });
    expect(result.trace).toEqual([{ k: 'add', ids: result.created }]);
  });

  it('sizes boxes from the label and grows them for the shapes that need room', () => {
    // 11 characters at 18 px with 40 for padding: 160 wide, one line.
    expect(labelBox('Is it done?', 'rect')).toEqual({ w: 160, h: 56 });
    expect(labelBox('Is it done?', 'diamond')).toEqual({ w: 240, h: 96 });
    const { shape } = draw('flowchart TD\nQ{Is it done?} --> P[Is it done?]\nC((Hub))');
    expect(shape('Q').w).toBe(1.5 * shape('P').w);
    // A circle's ellipse box (120 × 72) squared on its larger side.
    expect(shape('C')).toMatchObject({ shape: 'ellipse', w: 120, h: 120 });
    // A long label stops at 320 and wraps into three lines of 280.
    expect(labelBox('x'.repeat(80), 'rect')).toEqual({ w: 320, h: 104 });
  });

  it.each([
    ['A([Start])', 'rounded'],
    ['A{Pick}', 'diamond'],
    ['A(-Oval-)', 'ellipse'],
    ['A@{ shape: triangle, label: "T" }', 'triangle'],
    ['A{{Hex}}', 'rect'],
  ])('draws %s as a %s', (line, kind) => {
    expect(draw(`flowchart TD\n${line}`).shape('A').shape).toBe(kind);
  });

  it('cleans labels of tags and emphasis', () => {
    const { shape } = draw('flowchart TD\nA["**Bold** line<br/>and <i>more</i> `code` #quot;q#quot;"]');
    expect(shape('A').label).toBe('Bold line\nand more code "q"');
  });

  it('maps node and link styles onto the palette', () => {
    const { shape, connectors } = draw(`flowchart LR
      classDef default fill:#fff3b0
      classDef warn stroke:#d00,stroke-width:4px
      A:::warn ==> B
      B -.-> C
      C <--o D
      style C fill:transparent,stroke-dasharray:3 3
      linkStyle 1 stroke:#0a0`);
    expect(shape('A')).toMatchObject({ fill: 'yellow', stroke: 'red', strokeWidth: 4, strokeStyle: 'solid' });
    expect(shape('C')).toMatchObject({ fill: 'none', strokeStyle: 'dashed' });
    expect(connectors.map((c) => [c.strokeWidth, c.strokeStyle, c.stroke, c.startArrow, c.endArrow])).toEqual([
      [4, 'solid', 'default', 'none', 'arrow'],
      [2, 'dashed', 'green', 'none', 'arrow'],
      [2, 'solid', 'default', 'dot', 'dot'],
    ]);
  });

  it('draws top-level subgraphs as frames around their nodes, flattening nested ones and leaving self-links out', () => {
    const { result, doc, shape, connectors } = draw(`flowchart TB
      subgraph one [First]
        A --> B
        subgraph deep
          C
        end
      end
      subgraph two
        D
      end
      B --> D
      D --> D
      A --> one`);
    const frames = listCanvasElements(doc).filter((e): e is FrameElement => e.type === 'frame');
    expect(frames.map((f) => f.title).sort()).toEqual(['First', 'two']);
    expect(result.frameIds).toHaveLength(2);
    const inside = (title: string) =>
      elementsInFrame(frames.find((f) => f.title === title)!, listCanvasElements(doc))
        .filter((e) => e.type === 'shape')
        .map((e) => e.id)
        .sort();
    expect(inside('First')).toEqual([shape('A').id, shape('B').id, shape('C').id].sort());
    expect(inside('two')).toEqual([shape('D').id]);
    expect(connectors).toHaveLength(2);
    expect(result.detail).toBe('4 nodes, 2 connectors, 2 frames for subgraphs. 1 nested subgraph(s) were flattened into their outer frame.');
  });

  it('lays a larger chart out without overlaps, clear of the page note, in one undo step', () => {
    const doc = pageOnly();
    const { manager } = createCanvasUndoManager(doc);
    const lines = ['flowchart TD', 'A --> B & C & D', 'B --> E & F', 'C --> F & G', 'D --> G --> H', 'E & F & G --> Z{Done?}', 'Z -->|no| A'];
    const { elements } = draw(lines.join('\n'), doc);
    const shapes = elements.filter((e): e is ShapeElement => e.type === 'shape');
    expect(shapes).toHaveLength(9);
    const page = getCanvasElement(doc, 'page')!;
    for (const [i, a] of shapes.entries()) {
      expect(a.x).toBeGreaterThanOrEqual(page.x + page.w);
      for (const b of shapes.slice(i + 1)) expect(overlap(a, b), `${a.label} and ${b.label}`).toBe(false);
    }
    expect(manager.undoStack).toHaveLength(1);
    manager.undo();
    expect(listCanvasElements(doc).map((e) => e.id)).toEqual(['page']);
  });

  it('places the diagram where it is asked', () => {
    const doc = pageOnly();
    const result = addCanvasDiagram(doc, { mermaid: 'graph TD\nA-->B', place: { below: 'page', gap: 40 } }, OPTIONS);
    const boxes = result.created.map((id) => getCanvasElement(doc, id)!);
    expect(Math.min(...boxes.map((b) => b.y))).toBe(200);
    expect(Math.min(...boxes.filter((b) => b.type === 'shape').map((b) => b.x))).toBe(0);
  });
});

describe('drawing a state diagram', () => {
  it('draws states, start and end points, leaves notes out and says so', () => {
    const { result, shape, connectors } = draw(`stateDiagram-v2
      [*] --> Idle
      Idle : waiting
      Idle --> Done : finish
      state split <<fork>>
      Done --> split
      split --> [*]
      note right of Idle : not drawn`);
    expect(shape('root_start')).toMatchObject({ shape: 'ellipse', w: 24, h: 24, fill: 'gray' });
    expect(shape('root_end')).toMatchObject({ shape: 'ellipse', w: 32, h: 32, strokeWidth: 4 });
    expect(shape('split')).toMatchObject({ shape: 'rect', w: 96, h: 16, fill: 'gray' });
    expect(shape('Idle')).toMatchObject({ shape: 'rounded', label: 'Idle\nwaiting' });
    expect(connectors.map((c) => c.label)).toEqual(['', 'finish', '', '']);
    expect(connectors.every((c) => c.endArrow === 'arrow' && c.mode === 'elbow')).toBe(true);
    expect(result.kind).toBe('state');
    expect(result.summary).toBe("Drew a state diagram: 5 nodes, 4 connectors. 1 note(s) were left out (state notes aren't drawn).");
  });

  it('draws composite states as frames', () => {
    const { doc, result, shape } = draw('stateDiagram\nstate Busy {\n[*] --> Work\n}\nIdle --> Busy');
    const frame = getCanvasElement(doc, result.frameIds[0]) as FrameElement;
    expect(frame.title).toBe('Busy');
    const inside = elementsInFrame(frame, listCanvasElements(doc)).filter((e) => e.type === 'shape');
    expect(inside.map((e) => e.id).sort()).toEqual([shape('Busy_start').id, shape('Work').id].sort());
  });
});

describe('refusing diagram text', () => {
  const bigChart = ['flowchart TD', ...Array.from({ length: 301 }, (_, i) => `N${i}`)].join('\n');
  it.each([
    ['', 'INVALID_INPUT', 'mermaid must be the diagram text'],
    ['%% only a comment\n', 'INVALID_INPUT', `no Mermaid diagram type found: start with a line like "flowchart TD" or "stateDiagram-v2". Supported: ${SUPPORTED}`],
    ['pie title Pets\n"Dogs" : 3', 'UNSUPPORTED_DIAGRAM', `'pie' diagrams are not supported. Supported: ${SUPPORTED}. Draw it with edit_canvas (notes, shapes and connectors) instead.`],
    ['---\ntitle: x\n---\nsequenceDiagram\nA->>B: hi', 'UNSUPPORTED_DIAGRAM', `'sequenceDiagram' diagrams are not supported. Supported: ${SUPPORTED}. Draw it with edit_canvas (notes, shapes and connectors) instead.`],
    ['flowchart TD\nA[broken', 'INVALID_INPUT', "Mermaid syntax error: unclosed '[' in node A"],
    ['flowchart TD', 'INVALID_INPUT', 'the diagram has no nodes'],
    [bigChart, 'INVALID_INPUT', 'the diagram has 301 nodes, at most 300 are supported'],
  ])('refuses %j', (mermaid, code, message) => {
    const doc = pageOnly();
    const state = Y.encodeStateVector(doc);
    let error: unknown;
    try {
      addCanvasDiagram(doc, { mermaid }, OPTIONS);
    } catch (caught) {
      error = caught;
    }
    expect(error).toBeInstanceOf(DiagramError);
    expect({ code: (error as DiagramError).code, message: (error as DiagramError).message }).toEqual({ code, message });
    expect(Y.encodeStateVector(doc)).toEqual(state);
  });
});
