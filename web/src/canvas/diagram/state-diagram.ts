// A small reader of Mermaid state diagram text: states with their descriptions, start and end points per
// composite state, forks, joins and choices, transitions with labels, and composite states as groups. Notes are
// counted, not kept: the canvas draws no state notes.
import { diagramLines } from './kind';
import { MermaidSyntaxError, unquote } from './syntax';

export type StateKind = 'state' | 'start' | 'end' | 'choice' | 'fork' | 'join';

export interface StateNode {
  id: string;
  kind: StateKind;
  label: string;
  descriptions: string[];
  parent?: string;
}

export interface StateGroup {
  id: string;
  title: string;
  parent?: string;
}

export interface StateDiagram {
  direction: string;
  states: Map<string, StateNode>;
  groups: StateGroup[];
  edges: { from: string; to: string; label: string }[];
  notes: number;
}

const DIRECTIONS = ['TB', 'TD', 'BT', 'LR', 'RL'];
const TRANSITION = /^(\S+?)\s*-->\s*(\S+?)(?:\s*:\s*(.*))?$/;
const ID = /^[\w.\-\u00A0-\uFFFF]+$/;

class StateReader {
  readonly diagram: StateDiagram = { direction: 'TB', states: new Map(), groups: [], edges: [], notes: 0 };
  private readonly stack: StateGroup[] = [];
  private inNote = false;

  private scope(): string {
    return this.stack[this.stack.length - 1]?.id ?? 'root';
  }

  private state(raw: string, role: 'from' | 'to' | 'any' = 'any'): StateNode {
    const id = raw.replace(/:::[\w-]+$/, '');
    if (id === '[*]') {
      // Each composite state has its own start and end point.
      const key = `${this.scope()}_${role === 'to' ? 'end' : 'start'}`;
      this.state(key);
      return this.mark(key, role === 'to' ? 'end' : 'start');
    }
    if (!ID.test(id)) throw new MermaidSyntaxError(`'${raw}' is not a state id`);
    // A transition to a composite state names its group; it is dropped with the other links to no shape.
    if (this.diagram.groups.some((g) => g.id === id)) return { id, kind: 'state', label: id, descriptions: [] };
    let state = this.diagram.states.get(id);
    if (!state) {
      const parent = this.stack[this.stack.length - 1]?.id;
      state = { id, kind: 'state', label: id, descriptions: [], ...(parent ? { parent } : {}) };
      this.diagram.states.set(id, state);
    }
    return state;
  }

  private mark(id: string, kind: StateKind): StateNode {
    const state = this.diagram.states.get(id)!;
    state.kind = kind;
    state.label = '';
    return state;
  }

  private open(id: string, title: string): void {
    const parent = this.stack[this.stack.length - 1]?.id;
    const group: StateGroup = { id, title, ...(parent ? { parent } : {}) };
    this.diagram.groups.push(group);
    // A composite is a group, never a state of its own.
    this.diagram.states.delete(id);
    this.stack.push(group);
  }

  statement(raw: string): void {
    const text = raw.trim();
    if (this.inNote) {
      if (/^end\s+note$/i.test(text)) this.inNote = false;
      return;
    }
    if (text === '' || text === '--' || /^-{2,}$/.test(text)) return;
    if (/^(hide empty description|scale\b|accTitle|accDescr|classDef\b|class\b|style\b|click\b)/.test(text)) return;
    const direction = /^direction\s+(\S+)$/.exec(text);
    if (direction) {
      if (this.stack.length === 0) this.diagram.direction = direction[1];
      return;
    }
    const note = /^note\s+(?:left|right)\s+of\s+\S+(\s*:.*)?$/i.exec(text);
    if (note) {
      this.diagram.notes++;
      if (!note[1]) this.inNote = true;
      return;
    }
    if (text === '}') {
      if (!this.stack.pop()) throw new MermaidSyntaxError(`'}' without a composite state`);
      return;
    }
    const named = /^state\s+"([^"]*)"\s+as\s+(\S+?)(\s*\{)?$/.exec(text);
    if (named) {
      if (named[3]) return this.open(named[2], named[1]);
      this.state(named[2]).label = named[1];
      return;
    }
    const special = /^state\s+(\S+)\s+<<(fork|join|choice)>>$/.exec(text);
    if (special) {
      this.state(special[1]);
      this.mark(special[1], special[2] as StateKind);
      return;
    }
    const composite = /^state\s+(\S+?)\s*\{$/.exec(text);
    if (composite) return this.open(composite[1], composite[1]);
    const plain = /^state\s+(\S+)$/.exec(text);
    if (plain) {
      this.state(plain[1]);
      return;
    }
    const transition = TRANSITION.exec(text);
    if (transition) {
      const from = this.state(transition[1], 'from');
      const to = this.state(transition[2], 'to');
      this.diagram.edges.push({ from: from.id, to: to.id, label: (transition[3] ?? '').trim() });
      return;
    }
    const described = /^([^\s:]+)\s*:\s*(.*)$/.exec(text);
    if (described) {
      const state = this.state(described[1]);
      if (described[2].trim() !== '') state.descriptions.push(unquote(described[2]));
      return;
    }
    if (ID.test(text)) {
      this.state(text);
      return;
    }
    throw new MermaidSyntaxError(`unexpected '${text.slice(0, 40)}'`);
  }

  finish(): StateDiagram {
    const open = this.stack[this.stack.length - 1];
    if (open) throw new MermaidSyntaxError(`composite state '${open.id}' is not closed with '}'`);
    if (this.inNote) throw new MermaidSyntaxError(`a note is not closed with 'end note'`);
    if (!DIRECTIONS.includes(this.diagram.direction)) this.diagram.direction = 'TB';
    return this.diagram;
  }
}

export function parseStateDiagram(text: string): StateDiagram {
  const reader = new StateReader();
  let header = true;
  for (const line of diagramLines(text)) {
    if (header) {
      if (line.trim() === '') continue;
      header = false;
      continue;
    }
    reader.statement(line);
  }
  return reader.finish();
}
