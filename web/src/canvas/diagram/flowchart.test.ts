import { describe, expect, it } from 'vitest';
import { parseFlowchart } from './flowchart';
import { parseStateDiagram } from './state-diagram';
import { MermaidSyntaxError } from './syntax';

const edgesOf = (text: string) => parseFlowchart(text).edges.map(({ from, to, label, type, stroke }) => [from, to, label, type, stroke]);

describe('reading flowchart text', () => {
  it('reads the direction and statements split by semicolons', () => {
    const chart = parseFlowchart('graph LR; A-->B');
    expect(chart.direction).toBe('LR');
    expect([...chart.nodes.keys()]).toEqual(['A', 'B']);
    expect(parseFlowchart('flowchart\nA').direction).toBe('TB');
  });

  it.each([
    ['A[Plain box]', 'square', 'Plain box'],
    ['A(Round)', 'round', 'Round'],
    ['A([Stadium])', 'stadium', 'Stadium'],
    ['A((Circle))', 'circle', 'Circle'],
    ['A(((Double)))', 'doublecircle', 'Double'],
    ['A{Decide?}', 'diamond', 'Decide?'],
    ['A{{Hex}}', 'hexagon', 'Hex'],
    ['A>Flag]', 'odd', 'Flag'],
    ['A[/Lean/]', 'lean_right', 'Lean'],
    ['A["Quoted [text] (here)"]', 'square', 'Quoted [text] (here)'],
    ['A@{ shape: tri, label: "New form" }', 'tri', 'New form'],
    ['A', 'square', null],
  ])('reads the node %s', (line, shape, text) => {
    const node = parseFlowchart(`flowchart TD\n${line}`).nodes.get('A')!;
    expect({ shape: node.shape, text: node.text }).toEqual({ shape, text });
  });

  it.each([
    ['A --> B', 'A', 'B', '', 'arrow_point', 'normal'],
    ['A --- B', 'A', 'B', '', 'arrow_open', 'normal'],
    ['A -.-> B', 'A', 'B', '', 'arrow_point', 'dotted'],
    ['A ==> B', 'A', 'B', '', 'arrow_point', 'thick'],
    ['A --o B', 'A', 'B', '', 'arrow_circle', 'normal'],
    ['A --x B', 'A', 'B', '', 'arrow_cross', 'normal'],
    ['A <--> B', 'A', 'B', '', 'double_arrow_point', 'normal'],
    ['A o--o B', 'A', 'B', '', 'double_arrow_circle', 'normal'],
    ['A -->|yes| B', 'A', 'B', 'yes', 'arrow_point', 'normal'],
    ['A -- some words --> B', 'A', 'B', 'some words', 'arrow_point', 'normal'],
    ['A == loud ==> B', 'A', 'B', 'loud', 'arrow_point', 'thick'],
    ['A -. maybe .-> B', 'A', 'B', 'maybe', 'arrow_point', 'dotted'],
    ['A ~~~ B', 'A', 'B', '', 'arrow_open', 'invisible'],
    ['node-1-->node-2', 'node-1', 'node-2', '', 'arrow_point', 'normal'],
  ])('reads the link %s', (line, from, to, label, type, stroke) => {
    expect(edgesOf(`flowchart TD\n${line}`)).toEqual([[from, to, label, type, stroke]]);
  });

  it('expands chains and & groups into one edge per pair, in order', () => {
    expect(edgesOf('graph TD\nA & B --> C --> D & E').map(([from, to]) => from + to)).toEqual(['AC', 'BC', 'CD', 'CE']);
  });

  it('lists nested subgraph members and reads classes, styles and link styles', () => {
    const chart = parseFlowchart(`flowchart LR
      classDef hot fill:#f00,stroke:#900 !important
      subgraph outer [Outer group]
        A --> B
        subgraph inner
          C:::hot
        end
      end
      style A fill:rgb(0, 128, 0),stroke-width:4px
      class B hot
      linkStyle 0 stroke:#00f,stroke-dasharray:5 5`);
    expect(chart.subgraphs).toEqual([
      { id: 'outer', title: 'Outer group', members: ['A', 'B', 'inner'] },
      { id: 'inner', title: 'inner', parent: 'outer', members: ['C'] },
    ]);
    expect(chart.classDefs.get('hot')).toEqual({ fill: '#f00', stroke: '#900' });
    expect(chart.nodes.get('A')!.style).toEqual({ fill: 'rgb(0, 128, 0)', 'stroke-width': '4px' });
    expect(chart.nodes.get('B')!.classes).toEqual(['hot']);
    expect(chart.nodes.get('C')!.classes).toEqual(['hot']);
    expect(chart.linkStyles.get(0)).toEqual({ stroke: '#00f', 'stroke-dasharray': '5 5' });
  });

  it.each([
    ['flowchart TD\nA[open', "unclosed '[' in node A"],
    ['flowchart TD\nA --> ', "expected a node id at ''"],
    ['flowchart TD\nA B', "unexpected 'B'"],
    ['flowchart TD\nsubgraph S\nA', "subgraph 'S' is not closed with 'end'"],
    ['flowchart TD\nend', "'end' without a subgraph"],
    ['flowchart sideways\nA', "unknown direction 'sideways'"],
  ])('refuses %j', (text, message) => {
    expect(() => parseFlowchart(text)).toThrow(new MermaidSyntaxError(message));
  });
});

describe('reading state diagram text', () => {
  it('reads start and end points per composite, kinds, labels, descriptions and notes', () => {
    const diagram = parseStateDiagram(`stateDiagram-v2
      direction LR
      [*] --> Idle
      state "Waiting for input" as Idle
      Idle : press a key
      Idle --> Busy : start
      state Busy {
        [*] --> Working
        Working --> [*]
      }
      state pick <<choice>>
      Busy --> pick
      pick --> [*]
      note right of Idle : quiet here
      note left of Busy
        two lines
      end note`);
    expect(diagram.direction).toBe('LR');
    expect(diagram.notes).toBe(2);
    expect(diagram.groups).toEqual([{ id: 'Busy', title: 'Busy' }]);
    expect([...diagram.states.values()].map(({ id, kind, label, descriptions, parent }) => [id, kind, label, descriptions, parent])).toEqual([
      ['root_start', 'start', '', [], undefined],
      ['Idle', 'state', 'Waiting for input', ['press a key'], undefined],
      ['Busy_start', 'start', '', [], 'Busy'],
      ['Working', 'state', 'Working', [], 'Busy'],
      ['Busy_end', 'end', '', [], 'Busy'],
      ['pick', 'choice', '', [], undefined],
      ['root_end', 'end', '', [], undefined],
    ]);
    expect(diagram.edges.map((e) => [e.from, e.to, e.label])).toEqual([
      ['root_start', 'Idle', ''],
      ['Idle', 'Busy', 'start'],
      ['Busy_start', 'Working', ''],
      ['Working', 'Busy_end', ''],
      ['Busy', 'pick', ''],
      ['pick', 'root_end', ''],
    ]);
  });

  it.each([
    ['stateDiagram-v2\nstate S {\nA', "composite state 'S' is not closed with '}'"],
    ['stateDiagram-v2\n}', "'}' without a composite state"],
    ['stateDiagram-v2\nA -> B', "unexpected 'A -> B'"],
  ])('refuses %j', (text, message) => {
    expect(() => parseStateDiagram(text)).toThrow(new MermaidSyntaxError(message));
  });
});
