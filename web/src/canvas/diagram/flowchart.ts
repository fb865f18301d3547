// A small reader of Mermaid flowchart text: nodes with their shapes and classes, chained and grouped links with
// their labels, subgraphs, and the class, style and link-style statements. It reads what the canvas can draw;
// clicks and accessibility lines are accepted and ignored.
import { diagramLines } from './kind';
import { MermaidSyntaxError, parseStyles, splitOutside, unquote, type Styles } from './syntax';

export interface FlowNode {
  id: string;
  text: string | null;
  /** Mermaid's shape word: square, round, stadium, circle, diamond, … */
  shape: string;
  classes: string[];
  style: Styles;
}

export type LinkStroke = 'normal' | 'thick' | 'dotted' | 'invisible';

export interface FlowEdge {
  from: string;
  to: string;
  label: string;
  /** arrow_point, arrow_open, arrow_circle, arrow_cross, and their double_ forms. */
  type: string;
  stroke: LinkStroke;
}

export interface FlowSubgraph {
  id: string;
  title: string;
  parent?: string;
  /** Node and subgraph ids named inside it, each once. */
  members: string[];
}

export interface Flowchart {
  direction: string;
  nodes: Map<string, FlowNode>;
  edges: FlowEdge[];
  subgraphs: FlowSubgraph[];
  classDefs: Map<string, Styles>;
  /** Link styles by link index, "default" for all. */
  linkStyles: Map<number | 'default', Styles>;
}

const DIRECTIONS = ['TB', 'TD', 'BT', 'LR', 'RL'];
// Longest openers first, so "((" is not read as "(".
const SHAPES: [string, string[], string][] = [
  ['(((', [')))'], 'doublecircle'],
  ['((', ['))'], 'circle'],
  ['([', ['])'], 'stadium'],
  ['[[', [']]'], 'subroutine'],
  ['[(', [')]'], 'cylinder'],
  ['{{', ['}}'], 'hexagon'],
  ['(-', ['-)'], 'ellipse'],
  ['[/', ['/]', '\\]'], 'lean_right'],
  ['[\\', ['\\]', '/]'], 'lean_left'],
  ['[', [']'], 'square'],
  ['(', [')'], 'round'],
  ['{', ['}'], 'diamond'],
  ['>', [']'], 'odd'],
];
const ID_STOP = new Set([...'[](){}<>|&;:"\'`,']);
const LINK_AHEAD = /^(<?(--|==|-\.|~~))/;
const TEXT_OPEN = /^([<ox]?)(--|==|-\.)\s+/;
const PLAIN_LINK = /^([<ox]?)(-{2,}|={2,}|-\.+-|~{3,})([>ox]?)/;
const CLOSERS: Record<string, RegExp> = {
  '--': /(-{2,}[>ox]|-{3,})/,
  '==': /(={2,}[>ox]|={3,})/,
  '-.': /(\.+-[>ox]?)/,
};

class Cursor {
  i = 0;
  constructor(readonly s: string) {}
  get rest(): string {
    return this.s.slice(this.i);
  }
  skipSpace(): void {
    while (this.i < this.s.length && /\s/.test(this.s[this.i])) this.i++;
  }
  atEnd(): boolean {
    this.skipSpace();
    return this.i >= this.s.length;
  }
  take(text: string): boolean {
    if (!this.s.startsWith(text, this.i)) return false;
    this.i += text.length;
    return true;
  }
}

interface Link {
  label: string;
  type: string;
  stroke: LinkStroke;
}

function linkOf(start: string, body: string, end: string, label: string): Link {
  const stroke: LinkStroke = body.includes('~') ? 'invisible' : body.includes('=') ? 'thick' : body.includes('.') ? 'dotted' : 'normal';
  const head = end === '>' ? 'point' : end === 'o' ? 'circle' : end === 'x' ? 'cross' : 'open';
  const double = start !== '' && head !== 'open';
  return { label, stroke, type: `${double ? 'double_' : ''}arrow_${head}` };
}

class FlowchartReader {
  readonly chart: Flowchart = {
    direction: 'TB',
    nodes: new Map(),
    edges: [],
    subgraphs: [],
    classDefs: new Map(),
    linkStyles: new Map(),
  };
  private readonly stack: FlowSubgraph[] = [];
  private unnamed = 0;

  private node(id: string): FlowNode {
    let node = this.chart.nodes.get(id);
    if (!node) {
      node = { id, text: null, shape: 'square', classes: [], style: {} };
      this.chart.nodes.set(id, node);
    }
    this.mention(id);
    return node;
  }

  private mention(id: string): void {
    const inner = this.stack[this.stack.length - 1];
    if (inner && inner.id !== id && !inner.members.includes(id)) inner.members.push(id);
  }

  private readId(cursor: Cursor): string {
    cursor.skipSpace();
    const start = cursor.i;
    const s = cursor.s;
    while (cursor.i < s.length) {
      const c = s[cursor.i];
      if (/\s/.test(c) || ID_STOP.has(c)) break;
      if ('-=.~<'.includes(c) && LINK_AHEAD.test(s.slice(cursor.i))) break;
      if (c === '@' && s[cursor.i + 1] === '{') break;
      cursor.i++;
    }
    const id = s.slice(start, cursor.i);
    if (id === '') throw new MermaidSyntaxError(`expected a node id at '${s.slice(start, start + 24)}'`);
    return id;
  }

  private readShape(cursor: Cursor, node: FlowNode): void {
    if (cursor.take('@{')) {
      const close = cursor.s.indexOf('}', cursor.i);
      if (close < 0) throw new MermaidSyntaxError(`unclosed '@{' after node ${node.id}`);
      const fields = parseStyles(cursor.s.slice(cursor.i, close));
      cursor.i = close + 1;
      if (fields.shape) node.shape = fields.shape;
      if (fields.label !== undefined) node.text = unquote(fields.label);
      return;
    }
    for (const [open, closers, shape] of SHAPES) {
      if (!cursor.take(open)) continue;
      const rest = cursor.rest;
      let text: string;
      let after: number;
      const quoted = /^\s*"([^"]*)"\s*/.exec(rest);
      const closeAt = (from: number): [number, string] | null => {
        const found = closers.map((closer) => [rest.indexOf(closer, from), closer] as [number, string]).filter(([at]) => at >= 0);
        return found.length > 0 ? found.reduce((a, b) => (b[0] < a[0] ? b : a)) : null;
      };
      if (quoted && closers.some((closer) => rest.startsWith(closer, quoted[0].length))) {
        text = quoted[1];
        const closer = closers.find((c) => rest.startsWith(c, quoted[0].length))!;
        after = quoted[0].length + closer.length;
      } else {
        const found = closeAt(0);
        if (!found) throw new MermaidSyntaxError(`unclosed '${open}' in node ${node.id}`);
        text = rest.slice(0, found[0]);
        after = found[0] + found[1].length;
      }
      cursor.i += after;
      node.text = text.trim();
      node.shape = shape;
      return;
    }
  }

  private readNode(cursor: Cursor): string {
    const id = this.readId(cursor);
    const node = this.node(id);
    this.readShape(cursor, node);
    if (cursor.take(':::')) {
      const start = cursor.i;
      while (cursor.i < cursor.s.length && /[\w-]/.test(cursor.s[cursor.i])) cursor.i++;
      node.classes.push(cursor.s.slice(start, cursor.i));
    }
    return id;
  }

  private readGroup(cursor: Cursor): string[] {
    const ids = [this.readNode(cursor)];
    for (;;) {
      cursor.skipSpace();
      if (!cursor.take('&')) return ids;
      ids.push(this.readNode(cursor));
    }
  }

  private readLink(cursor: Cursor): Link | null {
    cursor.skipSpace();
    const rest = cursor.rest;
    const open = TEXT_OPEN.exec(rest);
    if (open) {
      const after = rest.slice(open[0].length);
      const closer = CLOSERS[open[2]].exec(after);
      if (closer) {
        const body = closer[1];
        const end = /[>ox]$/.test(body) && !(open[2] === '--' && body === '---') ? body[body.length - 1] : '';
        cursor.i += open[0].length + closer.index + body.length;
        return linkOf(open[1], open[2] + body, end, unquote(after.slice(0, closer.index)));
      }
    }
    const plain = PLAIN_LINK.exec(rest);
    if (!plain) return null;
    cursor.i += plain[0].length;
    let label = '';
    cursor.skipSpace();
    if (cursor.take('|')) {
      const close = cursor.s.indexOf('|', cursor.i);
      if (close < 0) throw new MermaidSyntaxError(`unclosed '|' in a link label`);
      label = unquote(cursor.s.slice(cursor.i, close));
      cursor.i = close + 1;
    }
    return linkOf(plain[1], plain[2], plain[3], label);
  }

  private chain(statement: string): void {
    const cursor = new Cursor(statement);
    let from = this.readGroup(cursor);
    while (!cursor.atEnd()) {
      const link = this.readLink(cursor);
      if (!link) throw new MermaidSyntaxError(`unexpected '${cursor.rest.slice(0, 24)}'`);
      const to = this.readGroup(cursor);
      for (const a of from) for (const b of to) this.chart.edges.push({ from: a, to: b, ...link });
      from = to;
    }
  }

  private subgraph(rest: string): void {
    const titled = /^([^\s[\]"]+)\s*\[(.*)\]\s*$/.exec(rest);
    let id: string;
    let title: string;
    if (titled) [id, title] = [titled[1], unquote(titled[2])];
    else if (rest.startsWith('"') || /\s/.test(rest)) [id, title] = [`subGraph${this.unnamed++}`, unquote(rest)];
    else [id, title] = [rest, rest];
    if (id === '') throw new MermaidSyntaxError('a subgraph needs an id or a title');
    this.mention(id);
    const parent = this.stack[this.stack.length - 1];
    const subgraph: FlowSubgraph = { id, title, members: [], ...(parent ? { parent: parent.id } : {}) };
    this.chart.subgraphs.push(subgraph);
    this.stack.push(subgraph);
  }

  statement(raw: string): void {
    const text = raw.trim();
    if (text === '') return;
    const [word] = text.split(/\s+/, 1);
    const rest = text.slice(word.length).trim();
    switch (word) {
      case 'subgraph':
        return this.subgraph(rest);
      case 'end':
        if (rest !== '') break;
        if (!this.stack.pop()) throw new MermaidSyntaxError(`'end' without a subgraph`);
        return;
      case 'direction':
      case 'click':
      case 'accTitle:':
      case 'accDescr:':
      case 'accDescr':
        return;
      case 'classDef': {
        const [names, ...style] = rest.split(/\s+/);
        for (const name of names.split(',')) this.chart.classDefs.set(name, parseStyles(style.join(' ')));
        return;
      }
      case 'class': {
        const [ids, name] = rest.split(/\s+/);
        if (!name) throw new MermaidSyntaxError(`'class' needs node ids and a class name`);
        for (const id of ids.split(',')) this.node(id).classes.push(name);
        return;
      }
      case 'style': {
        const [id, ...style] = rest.split(/\s+/);
        Object.assign(this.node(id).style, parseStyles(style.join(' ')));
        return;
      }
      case 'linkStyle': {
        const [which, ...style] = rest.split(/\s+/);
        const styles = parseStyles(style.join(' '));
        for (const index of which.split(',')) this.chart.linkStyles.set(index === 'default' ? 'default' : Number(index), styles);
        return;
      }
    }
    this.chain(text);
  }

  finish(): Flowchart {
    const open = this.stack[this.stack.length - 1];
    if (open) throw new MermaidSyntaxError(`subgraph '${open.id}' is not closed with 'end'`);
    // A subgraph named in a link is a group, not a node.
    const groups = new Set(this.chart.subgraphs.map((s) => s.id));
    for (const id of groups) {
      const node = this.chart.nodes.get(id);
      if (node && node.text === null) this.chart.nodes.delete(id);
    }
    return this.chart;
  }
}

export function parseFlowchart(text: string): Flowchart {
  const reader = new FlowchartReader();
  let header = true;
  for (const line of diagramLines(text)) {
    for (const statement of splitOutside(line, ';')) {
      if (header) {
        if (statement.trim() === '') continue;
        const [, direction] = statement.trim().split(/\s+/);
        if (direction && DIRECTIONS.includes(direction)) reader.chart.direction = direction;
        else if (direction) throw new MermaidSyntaxError(`unknown direction '${direction}'`);
        header = false;
        continue;
      }
      reader.statement(statement);
    }
  }
  return reader.finish();
}
