// `progressiveMount`: a long page is drawn in steps. Top-level blocks beyond the first few hundred first stand as
// placeholders of an estimated height and are drawn in idle slices (the idle time offered, at least 4 ms); never
// within 250 ms of typing or while text is being composed, because redrawing under an input method breaks the
// composition. Placeholders that scroll into view are drawn at once. Blocks within 30 of the selection are always
// drawn in full, so the caret never stands in a placeholder. A long run of blocks added later (a paste of
// thousands of paragraphs) is deferred the same way.
//
// A slice draws placeholders as plain DOM from the schema's own rendering, without a transaction: the cost of a
// slice is the blocks it draws, not the size of the page. Drawn placeholders away from the visible area stay folded
// out of layout and painting, and unfold as they come near. Searching or printing turns them all into editable
// blocks in one transaction. Typing does not: drawing ten thousand blocks at once would hold the keystroke that asked for
// them for a second. From the first typing on, placeholders are drawn for editing as they come near the visible
// area, a few at a time, and the rest stay light. Once the caret lands in the focused editor, the placeholders around
// it and in view are drawn for editing in the next idle slice, so that the first key does not draw them.

import { DOMSerializer, type Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type DecorationSource, type EditorView, type NodeView } from '@tiptap/pm/view';
import type { EditorExtension } from './extensions';
import { QUIET_AFTER_TYPING_MS, whenIdleAndFree } from './idle-work';
import { isLateRead, unreadBlocks } from './late-read';
import { isBusy } from './read-only';

export const MIN_FIRST_BLOCKS = 200;
const LINE_PX = 22;
const EXTRA_BLOCKS = 24;
const NEAR_SELECTION = 30;
// Fewer new blocks than this in one change are drawn for editing at once.
const MIN_DEFERRED_RUN = 200;
const SLICE_MS = 4;
// Drawing into a long page makes the frame after it lay the page out again: a slice leaves room for that.
const MAX_SLICE_MS = 10;
// How many top-level blocks above and below the visible area are drawn for editing once the person has typed
// (about 1200 pixels of short blocks).
const NEAR_VIEW_BLOCKS = 60;

export interface MountState {
  /** Top-level blocks before this index are always editable. */
  first: number;
  /** Everything is editable (after typing, find or print). */
  all: boolean;
  /** Whether the page's content has arrived and the deferred blocks were chosen. */
  decided: boolean;
  /** The deferred top-level containers with their index. A changed container is a new node, so it is drawn. */
  deferred: ReadonlyMap<PMNode, number>;
  /** The index of the top-level block holding the selection when the decorations were made. */
  near: number;
  /** Marks the deferred containers near the selection as editable. */
  decorations: DecorationSet;
  /** The near marks and the marks of the placeholders drawn for editing since, as the view draws them. */
  shown: DecorationSet;
  /** Counts the changes of which containers are drawn for editing, other than by an edit of the page. */
  drawn: number;
  /** A long page is being read in steps: its last block has not come yet. */
  reading: boolean;
}

/** Everything editable, or these deferred containers (by node) drawn for editing from now on. */
type MountMeta = 'all' | { editable: readonly PMNode[] };

export const progressiveMountKey = new PluginKey<MountState>('progressiveMount');

/** How many top-level blocks are drawn at first for a window of this height. */
export function firstBlocks(windowHeight: number): number {
  return Math.max(MIN_FIRST_BLOCKS, Math.ceil(windowHeight / LINE_PX) + EXTRA_BLOCKS);
}

function selectionIndex(state: EditorState): number {
  const $head = state.selection.$head;
  if ($head.depth < 2) return 0;
  let index = 0;
  const groupIndex = $head.index(0);
  for (let g = 0; g < groupIndex; g++) index += state.doc.child(g).childCount;
  return index + $head.index(1);
}

/** Whether the selection runs across more top-level blocks than are ever drawn around the visible area. */
function spansManyBlocks(state: EditorState): boolean {
  const { from, to, empty } = state.selection;
  if (empty || state.doc.childCount !== 1) return false;
  return topIndexAt(state.doc, to) - topIndexAt(state.doc, from) > 2 * NEAR_VIEW_BLOCKS;
}

function chooseDeferred(doc: PMNode, first: number): Map<PMNode, number> {
  const deferred = new Map<PMNode, number>();
  let index = 0;
  doc.forEach((group) =>
    group.forEach((container) => {
      if (index >= first) deferred.set(container, index);
      index++;
    }),
  );
  return deferred;
}

/**
 * The page's last top-level block once the whole page is read, which is never a placeholder. On every keystroke
 * WebKit finds the end of the editable element by walking back from it to the first place a caret can stand, and a
 * placeholder is none: behind far blocks out of layout that walk visits each of them (a tenth of a second at a
 * thousand blocks). While a long page is read in steps the last block read is put off like the others.
 */
function pageEnd(doc: PMNode, reading: boolean): PMNode | null {
  const group = doc.lastChild;
  return reading || !group || group.childCount === 0 ? null : group.lastChild;
}

const topLevelCount = (doc: PMNode): number => {
  let count = 0;
  doc.forEach((group) => (count += group.childCount));
  return count;
};

/** How many top-level blocks a change added, at least. */
function addedRun(before: PMNode, after: PMNode): number {
  return topLevelCount(after) - topLevelCount(before);
}

/**
 * The deferred containers with the new top-level ones of `after` added, those from index `first` on: the run of
 * children of the page's block group that differ from `before`, found by identity from both ends.
 */
function withNewDeferred(before: PMNode, after: PMNode, deferred: ReadonlyMap<PMNode, number>, first: number): Map<PMNode, number> {
  if (before.childCount !== 1 || after.childCount !== 1) return new Map(deferred);
  const out = new Map(deferred);
  const old = before.child(0);
  const group = after.child(0);
  let start = 0;
  while (start < old.childCount && start < group.childCount && old.child(start) === group.child(start)) start++;
  let end = group.childCount;
  let oldEnd = old.childCount;
  while (end > start && oldEnd > start && old.child(oldEnd - 1) === group.child(end - 1)) {
    end--;
    oldEnd--;
  }
  for (let index = Math.max(start, first); index < end; index++) out.set(group.child(index), index);
  return out;
}

/**
 * The mark that draws the container at `pos` for editing. It stands on the container's first block, not on the
 * container: the view looks up the decorations of every top-level block on each update and scans the marks held
 * by their common parent each time, while marks one level down are found by a search.
 */
function editableMark(pos: number, container: PMNode, lasting: boolean): Decoration {
  return Decoration.node(pos + 1, pos + 1 + container.child(0).nodeSize, {}, lasting ? { editable: true, lasting: true } : { editable: true });
}

/** Editable marks on the top-level containers `lastingOf` answers for, lasting or not as it says. */
function marksOnContainers(doc: PMNode, lastingOf: (container: PMNode) => boolean | undefined): Decoration[] {
  const marks: Decoration[] = [];
  let pos = 0;
  for (let g = 0; g < doc.childCount; g++) {
    const group = doc.child(g);
    let childPos = pos + 1;
    for (let c = 0; c < group.childCount; c++) {
      const container = group.child(c);
      const lasting = lastingOf(container);
      if (lasting !== undefined) marks.push(editableMark(childPos, container, lasting));
      childPos += container.nodeSize;
    }
    pos += group.nodeSize;
  }
  return marks;
}

/** Lasting editable marks for these deferred containers, wherever they now stand among the top-level blocks. */
function editableMarks(doc: PMNode, nodes: readonly PMNode[]): Decoration[] {
  const wanted = new Set(nodes);
  return marksOnContainers(doc, (container) => (wanted.has(container) ? true : undefined));
}

/** Whether a step of the change replaced the whole page. */
function replacesWholePage(tr: Transaction): boolean {
  return tr.steps.some((step, at) => {
    const { from, to } = step as unknown as { from?: number; to?: number };
    return from === 0 && to === tr.docs[at].content.size;
  });
}

/** The editable marks of `set`, made on `before`, on the same containers where they stand in `doc`. */
function markedAgain(before: PMNode, doc: PMNode, set: DecorationSet): DecorationSet {
  const lasting = new Map<PMNode, boolean>();
  for (const mark of set.find()) {
    const container = before.nodeAt(mark.from - 1);
    if (container) lasting.set(container, mark.spec.lasting === true);
  }
  if (lasting.size === 0) return DecorationSet.empty;
  const marks = marksOnContainers(doc, (container) => lasting.get(container));
  return marks.length === 0 ? DecorationSet.empty : DecorationSet.create(doc, marks);
}

/** The index of the top-level block at `pos`. */
function topIndexAt(doc: PMNode, pos: number): number {
  const $pos = doc.resolve(Math.min(pos, doc.content.size));
  let index = 0;
  for (let g = 0; g < $pos.index(0) && g < doc.childCount; g++) index += doc.child(g).childCount;
  return index + ($pos.depth >= 1 ? $pos.index(1) : 0);
}

/** The placeholders among the top-level blocks from the one at `from` to the one at `to`, and a margin around. */
function placeholdersAround(doc: PMNode, from: number, to: number, queue: PlaceholderQueue, margin = NEAR_VIEW_BLOCKS): PMNode[] {
  const first = Math.max(0, topIndexAt(doc, from) - margin);
  const last = topIndexAt(doc, to) + margin;
  const nodes: PMNode[] = [];
  let index = 0;
  for (let g = 0; g < doc.childCount && index <= last; g++) {
    const group = doc.child(g);
    if (index + group.childCount <= first) {
      index += group.childCount;
      continue;
    }
    for (let c = Math.max(0, first - index); c < group.childCount && index + c <= last; c++) {
      if (queue.holds(group.child(c))) nodes.push(group.child(c));
    }
    index += group.childCount;
  }
  return nodes;
}

/** Editable marks for the deferred containers within reach of the selection; walks only up to there. */
function nearDecorations(doc: PMNode, deferred: ReadonlyMap<PMNode, number>, near: number): DecorationSet {
  if (deferred.size === 0) return DecorationSet.empty;
  const decos: Decoration[] = [];
  let index = 0;
  let pos = 0;
  for (let g = 0; g < doc.childCount && index <= near + NEAR_SELECTION; g++) {
    const group = doc.child(g);
    let childPos = pos + 1;
    for (let c = 0; c < group.childCount && index <= near + NEAR_SELECTION; c++, index++) {
      const container = group.child(c);
      if (index >= near - NEAR_SELECTION && deferred.has(container)) {
        decos.push(editableMark(childPos, container, false));
      }
      childPos += container.nodeSize;
    }
    pos += group.nodeSize;
  }
  return decos.length === 0 ? DecorationSet.empty : DecorationSet.create(doc, decos);
}

const CHARS_PER_LINE = 80;
const LINE_HEIGHT = 24;
// How many of the first drawn blocks are measured.
const MEASURED_BLOCKS = 200;

const kindOf = (container: PMNode): string => {
  const block = container.child(0);
  return block.type.name + (block.attrs.level ? ':' + String(block.attrs.level) : '');
};

/**
 * The height a container is drawn at, taken from the drawn blocks of its kind (one line each). A placeholder that
 * keeps its height when it is drawn moves nothing below it, so the page is not laid out and painted again.
 */
class Heights {
  private byKind = new Map<string, number>();
  measured = false;

  of(container: PMNode): number {
    // The size of its content stands for the length of its text: no string is built for each of thousands.
    const lines = Math.max(1, Math.ceil(container.content.size / CHARS_PER_LINE));
    const measured = container.childCount === 1 ? this.byKind.get(kindOf(container)) : undefined;
    return measured !== undefined ? measured + (lines - 1) * LINE_HEIGHT : lines * LINE_HEIGHT + 4;
  }

  /**
   * Measures one short block of each kind among the page's first blocks, drawn as a placeholder draws it, in a
   * hidden copy of the editor's frame beside it (the editor's own DOM belongs to the view).
   */
  measure(view: EditorView, serializer: DOMSerializer, list: Element | null | undefined = view.nodeDOM(1)?.parentElement): void {
    const doc = view.state.doc;
    if (this.measured || doc.childCount !== 1 || !list || !view.dom.parentElement) return;
    this.measured = true;
    const frame = view.dom.cloneNode(false) as HTMLElement;
    frame.removeAttribute('contenteditable');
    frame.setAttribute('aria-hidden', 'true');
    Object.assign(frame.style, { position: 'absolute', visibility: 'hidden', left: '-100000px', top: '0', boxSizing: 'border-box', width: view.dom.offsetWidth + 'px' });
    const inner = list.cloneNode(false) as HTMLElement;
    // Not first in their group, whose first block may be drawn without its top margin.
    inner.appendChild(document.createElement('div'));
    frame.appendChild(inner);
    const probes = new Map<string, HTMLElement>();
    const group = doc.child(0);
    for (let index = 0; index < group.childCount && index < MEASURED_BLOCKS; index++) {
      const container = group.child(index);
      const kind = kindOf(container);
      if (probes.has(kind) || container.childCount !== 1 || container.textContent.length > CHARS_PER_LINE) continue;
      const probe = document.createElement('div');
      probe.dataset.deferred = '';
      probe.dataset.drawn = '';
      probe.appendChild(serializer.serializeNode(container));
      inner.appendChild(probe);
      probes.set(kind, probe);
    }
    view.dom.parentElement.appendChild(frame);
    for (const [kind, probe] of probes) if (probe.offsetHeight > 0) this.byKind.set(kind, probe.offsetHeight);
    frame.remove();
  }
}

const isEditableMark = (spec: { editable?: boolean }): boolean => spec.editable === true;

function sameMarks(a: DecorationSet, b: DecorationSet): boolean {
  const before = a.find();
  const after = b.find();
  return before.length === after.length && before.every((mark, i) => mark.from === after[i].from && mark.to === after[i].to);
}

/** Whether a container's own decorations (those of its content) hold its editable mark. */
function markedEditable(inner: DecorationSource): boolean {
  if (inner === DecorationSet.empty) return false;
  let found = false;
  inner.forEachSet((set) => {
    if (!found) found = set.find(0, 1, isEditableMark).length > 0;
  });
  return found;
}

/**
 * Node marks on a container's first block whose spec names a class in `containerClass` stand for the container (a
 * fold hides it, a block selection shows it selected): the style draws the container of a drawn block by them, and a
 * placeholder, which draws no blocks, takes the classes itself.
 */
function containerClasses(inner: DecorationSource): string | null {
  if (inner === DecorationSet.empty) return null;
  const classes: string[] = [];
  inner.forEachSet((set) => {
    for (const mark of set.find(0, 1, (spec) => typeof spec.containerClass === 'string')) {
      if (mark.from === 0 && !classes.includes(mark.spec.containerClass)) classes.push(mark.spec.containerClass);
    }
  });
  return classes.length > 0 ? classes.sort().join(' ') : null;
}

/** The index of a container drawn as a placeholder, or null when it is drawn for editing. */
function deferredIndex(state: MountState | undefined, node: PMNode, inner: DecorationSource): number | null {
  if (!state || state.all) return null;
  const index = state.deferred.get(node);
  return index === undefined || markedEditable(inner) ? null : index;
}

interface Placeholder {
  dom: HTMLElement;
  node: PMNode;
  index: number;
  drawn: boolean;
  /** The height it stands at until it is drawn, and while it is folded. */
  height: number;
  /** Out of layout: the first placeholder of its run stands for it, this far below its top. */
  out: { head: Placeholder; offset: number } | null;
  /** As the first placeholder of a run out of layout, the run's height; else null. */
  runHeight: number | null;
}

// The class that gives a placeholder not drawn yet each height in use, by document: a rule each, made as needed.
const heightClasses = new WeakMap<Document, { style: HTMLStyleElement; names: Map<number, string> }>();

/** The class a placeholder not drawn yet stands at this height by. */
function heightClass(doc: Document, height: number): string {
  let rules = heightClasses.get(doc);
  if (!rules || !rules.style.isConnected) {
    const style = doc.createElement('style');
    style.dataset.placeholderHeights = '';
    doc.head.appendChild(style);
    rules = { style, names: new Map() };
    heightClasses.set(doc, rules);
  }
  const px = Math.round(height);
  let name = rules.names.get(px);
  if (name === undefined) {
    name = 'deferred-h' + px;
    const sheet = rules.style.sheet!;
    sheet.insertRule(`[data-deferred].${name}:not([data-drawn]) { height: ${px}px; }`, sheet.cssRules.length);
    rules.names.set(px, name);
  }
  return name;
}

// Fewer far placeholders in a row than this stay in layout one by one.
const MIN_RUN = 4;
// The queue of each placeholder's element, for a link that has to bring one into layout.
const queueOf = new WeakMap<Element, PlaceholderQueue>();

/**
 * The placeholders of one editor, drawn lowest index first. A drawn placeholder away from the visible area is folded:
 * the browser keeps its drawing but neither lays it out nor paints it, and takes the height it stood at. The browser's
 * own editing work on each keystroke (the text and selection of the whole editable element) and each layout of the
 * page then grow with the blocks in view, not with the page.
 */
class PlaceholderQueue {
  private pending: Placeholder[] = [];
  private sorted = true;
  private liveByNode = new Map<PMNode, Placeholder>();
  // The placeholders in and near the visible area, drawn unfolded; none until the visible area is first found.
  private near = new Set<PMNode>();
  private unfolded = new Set<Placeholder>();
  private byElement = new WeakMap<Element, Placeholder>();
  // Runs are taken out of layout once the visible area is known, and not while Shift+click needs every box.
  private located = false;
  private everyInLayout = false;
  // A selection across many blocks: Chromium can hang setting one that spans thousands of elements out of layout.
  private wide = false;
  /** Placeholders came or went since the runs were last laid out. */
  runsStale = false;
  serializer: DOMSerializer | null = null;
  /**
   * Whether placeholders are laid out on their own (see containsBlocks). Where they are not, a folded placeholder
   * is given a fixed intrinsic size, not an automatic one: WebKit watches the size of every element with an
   * automatic one on each frame.
   */
  contained = true;
  readonly heights = new Heights();
  private template: HTMLElement | null = null;

  /**
   * A placeholder's element, cloned from one made once: a long paste makes tens of thousands. Its height is a
   * class of a style sheet, not a style of its own: WebKit styles and lays out elements that each carry an inline
   * style far more slowly (about 0.7 s more for 40,000).
   */
  placeholderElement(index: number, height: number): HTMLElement {
    if (!this.template) {
      this.template = document.createElement('div');
      this.template.contentEditable = 'false';
    }
    const dom = this.template.cloneNode(false) as HTMLElement;
    dom.setAttribute('data-deferred', String(index));
    dom.className = heightClass(dom.ownerDocument, height);
    return dom;
  }

  add(entry: Placeholder): void {
    const last = this.pending[this.pending.length - 1];
    if (last && last.index > entry.index) this.sorted = false;
    this.pending.push(entry);
    this.liveByNode.set(entry.node, entry);
    this.byElement.set(entry.dom, entry);
    queueOf.set(entry.dom, this);
    this.runsStale = true;
  }

  /** The placeholder's editor view went (drawn for editing or removed): it is no longer drawn here. */
  remove(entry: Placeholder): void {
    if (this.liveByNode.get(entry.node) === entry) this.liveByNode.delete(entry.node);
    this.unfolded.delete(entry);
    entry.drawn = true;
    this.runsStale = true;
  }

  /** Placeholder views still in the editor. */
  get live(): number {
    return this.liveByNode.size;
  }

  /** Whether this container stands as a placeholder in the editor. */
  holds(node: PMNode): boolean {
    return this.liveByNode.has(node);
  }

  /** Folds the drawn placeholders other than these, which stand in and near the visible area. */
  foldAllBut(nodes: readonly PMNode[]): void {
    const near = new Set(nodes);
    // Nothing comes into a run or leaves one (typing on with nothing new in view): the runs stand as laid out,
    // and laying them out again visits every top-level element of the page.
    const runsHold = this.located && !this.everyInLayout && !this.runsStale && this.sameNearPlaceholders(near);
    this.near = near;
    this.located = true;
    this.everyInLayout = false;
    const leaving = [...this.unfolded].filter((entry) => !this.near.has(entry.node));
    // Read before anything is written, so the page is laid out once: a folded run stands at these heights.
    for (const entry of leaving) {
      const height = entry.dom.offsetHeight;
      if (height > 0) entry.height = height;
    }
    for (const entry of leaving) this.fold(entry);
    if (runsHold && leaving.length === 0) return;
    this.layOutRuns();
  }

  /** Whether these nodes and the near ones hold the same placeholders still in the editor. */
  private sameNearPlaceholders(next: ReadonlySet<PMNode>): boolean {
    for (const node of next) if (this.liveByNode.has(node) && !this.near.has(node)) return false;
    for (const node of this.near) if (this.liveByNode.has(node) && !next.has(node)) return false;
    return true;
  }

  /** Draws these placeholders unfolded, and folds the others drawn so far. */
  showOnly(nodes: readonly PMNode[]): void {
    this.foldAllBut(nodes);
    for (const node of nodes) {
      const entry = this.liveByNode.get(node);
      if (!entry) continue;
      if (!entry.drawn) this.draw(entry);
      else if (!this.unfolded.has(entry) && entry.dom.isConnected) this.unfold(entry);
    }
  }

  /** Unfolds every drawn placeholder, until the visible area is next found. */
  unfoldAll(): void {
    this.everyInLayout = true;
    this.layOutRuns();
    for (const entry of this.liveByNode.values()) if (entry.drawn && !this.unfolded.has(entry)) this.unfold(entry);
  }

  /** Whether the selection spans many blocks; runs stay in layout while it does. */
  selectWide(wide: boolean): void {
    if (wide === this.wide) return;
    this.wide = wide;
    this.layOutRuns();
  }

  /** Puts this placeholder back in layout (folded, if it was), until the visible area is next found. */
  bringIntoLayout(element: Element): void {
    const entry = this.byElement.get(element);
    if (!entry?.out) return;
    this.near.add(entry.node);
    this.layOutRuns();
  }

  /**
   * Takes each run of far placeholders out of layout but its first, which stands at the height of the whole run.
   * Every layout of the page (one per keystroke, and the one ProseMirror forces when it reads the selection back
   * after an update) then visits the blocks near the visible area and the selection, and a box per run, instead
   * of every top-level block.
   */
  layOutRuns(): void {
    this.runsStale = false;
    let list: Element | null = null;
    for (const entry of this.liveByNode.values()) {
      if (entry.dom.isConnected) {
        list = entry.dom.parentElement;
        break;
      }
    }
    if (!list) return;
    const enabled = this.runsOutOfLayout();
    let run: Placeholder[] = [];
    const close = (): void => {
      if (run.length < MIN_RUN) {
        for (const entry of run) setRun(entry, null, null);
      } else {
        let offset = 0;
        for (const entry of run) {
          setRun(entry, offset === 0 ? null : { head: run[0], offset }, null);
          offset += entry.height;
        }
        setRun(run[0], null, offset);
      }
      run = [];
    };
    for (let element = list.firstElementChild; element; element = element.nextElementSibling) {
      const entry = this.byElement.get(element);
      if (!entry || this.liveByNode.get(entry.node) !== entry) {
        close();
        continue;
      }
      if (enabled && !this.near.has(entry.node) && !this.unfolded.has(entry)) run.push(entry);
      else {
        close();
        setRun(entry, null, null);
      }
    }
    close();
  }

  /**
   * Whether far placeholders in this list stand in runs out of layout. New ones (a long paste) start out of layout
   * when they will be, so that the layout the view forces as it sets the selection after the change visits none.
   */
  runsOutOfLayout(): boolean {
    return !this.everyInLayout && !this.wide;
  }

  /** The box a top-level element stands at: one out of layout, where its run places it. */
  boxOf(element: Element): { top: number; bottom: number; height: number } {
    const entry = this.byElement.get(element);
    const own = element.getBoundingClientRect();
    if (own.height > 0 || !entry?.out) return own;
    const head = entry.out.head.dom.getBoundingClientRect();
    // A run not laid out (the page hidden) places nothing either.
    if (head.height === 0) return own;
    const top = head.top + entry.out.offset;
    return { top, bottom: top + entry.height, height: entry.height };
  }

  private fold(entry: Placeholder): void {
    this.unfolded.delete(entry);
    entry.dom.style.containIntrinsicSize = this.intrinsicSize(entry);
    entry.dom.dataset.folded = '';
  }

  private intrinsicSize(entry: Placeholder): string {
    return this.contained ? `auto ${entry.height}px` : `${entry.height}px`;
  }

  private unfold(entry: Placeholder): void {
    delete entry.dom.dataset.folded;
    this.unfolded.add(entry);
  }

  get size(): number {
    return this.pending.length;
  }

  draw(entry: Placeholder): void {
    if (entry.drawn || !this.serializer || !entry.dom.isConnected) return;
    entry.drawn = true;
    entry.dom.replaceChildren(this.serializer.serializeNode(entry.node));
    // Folded, it keeps the height it stood at; once drawn unfolded, the height it was last drawn at.
    entry.dom.style.containIntrinsicSize = this.intrinsicSize(entry);
    if (this.near.has(entry.node)) this.unfolded.add(entry);
    else this.fold(entry);
    entry.dom.dataset.drawn = '';
  }

  /** Draws placeholders in order until `budget` ms have passed; false when none is left. */
  drawFor(budget: number): boolean {
    if (!this.sorted) {
      this.pending.sort((a, b) => a.index - b.index);
      this.sorted = true;
    }
    const start = performance.now();
    let next = 0;
    while (next < this.pending.length && performance.now() - start < budget) {
      const entry = this.pending[next++];
      this.draw(entry);
    }
    this.pending = this.pending.slice(next).filter((entry) => !entry.drawn);
    return this.pending.length > 0;
  }

  clear(): void {
    this.pending = [];
    this.unfolded.clear();
  }
}

/** Writes a placeholder's place in a run, touching its element only when that changes. */
function setRun(entry: Placeholder, out: Placeholder['out'], runHeight: number | null): void {
  const wasOut = entry.out !== null;
  entry.out = out;
  if (wasOut !== (out !== null)) {
    if (out) entry.dom.dataset.out = '';
    else delete entry.dom.dataset.out;
  }
  if (entry.runHeight === runHeight) return;
  entry.runHeight = runHeight;
  if (runHeight === null) {
    delete entry.dom.dataset.run;
    entry.dom.style.removeProperty('--run-height');
  } else {
    entry.dom.dataset.run = '';
    entry.dom.style.setProperty('--run-height', runHeight + 'px');
  }
}

/** Brings the placeholder element a far block stands in back into layout, so that it can be scrolled to. */
export function bringPlaceholderIntoLayout(element: Element): void {
  queueOf.get(element)?.bringIntoLayout(element);
}

/** Draws a container for editing, or as a placeholder while it is deferred. */
function containerView(queue: PlaceholderQueue) {
  return (node: PMNode, view: EditorView, _getPos: () => number | undefined, _outer: readonly Decoration[], inner: DecorationSource): NodeView => {
    const mounting = (): MountState | undefined => progressiveMountKey.getState(view.state);
    const deferred = deferredIndex(mounting(), node, inner);
    if (deferred !== null) {
      // Measured as the first placeholders are made, before they go in: the page is then laid out as it was, and
      // measuring lays out the hidden frame alone, not a page grown by thousands of blocks (a second in WebKit).
      if (!queue.heights.measured && queue.serializer) {
        queue.heights.measure(view, queue.serializer, view.dom.querySelector(':scope > [data-node-type="blockGroup"]'));
      }
      const height = queue.heights.of(node);
      const dom = queue.placeholderElement(deferred, height);
      const standing = dom.className;
      let classes = containerClasses(inner);
      if (classes) dom.className = standing + ' ' + classes;
      const entry: Placeholder = { dom, node, index: deferred, drawn: false, height, out: null, runHeight: null };
      if (queue.runsOutOfLayout()) {
        // Its run is found once the change is drawn (layOutRuns).
        entry.out = { head: entry, offset: 0 };
        dom.dataset.out = '';
      }
      queue.add(entry);
      return {
        dom,
        update: (next, _nextOuter, nextInner) => {
          if (next !== node || deferredIndex(mounting(), next, nextInner) === null) return false;
          // Folded or unfolded, selected or not, the placeholder stays and only takes or drops the classes.
          const now = containerClasses(nextInner);
          if (now !== classes) dom.className = (classes = now) ? standing + ' ' + classes : standing;
          return true;
        },
        ignoreMutation: () => true,
        destroy: () => queue.remove(entry),
      };
    }
    const spec = node.type.spec.toDOM!(node);
    const { dom, contentDOM } = DOMSerializer.renderSpec(view.dom.ownerDocument, spec);
    return {
      dom: dom as HTMLElement,
      contentDOM: contentDOM as HTMLElement,
      // Attributes are drawn on the outer element, so a change of them draws the container afresh.
      update: (next, _nextOuter, nextInner) => {
        if (next.type !== node.type || !sameAttrs(next, node)) return false;
        if (deferredIndex(mounting(), next, nextInner) !== null) return false;
        node = next;
        return true;
      },
    };
  };
}

function sameAttrs(a: PMNode, b: PMNode): boolean {
  for (const key of Object.keys(a.attrs)) if (a.attrs[key] !== b.attrs[key]) return false;
  return true;
}

export function progressiveMountPlugin(options: { windowHeight?: () => number } = {}): Plugin<MountState> {
  const queue = new PlaceholderQueue();
  // Swapped for a new function when everything becomes editable: with the view's node views rebuilt, every block
  // is drawn afresh in one go.
  const nodeViews = { blockContainer: containerView(queue) };
  return new Plugin<MountState>({
    key: progressiveMountKey,
    state: {
      init: () => {
        const height = options.windowHeight?.() ?? (typeof window !== 'undefined' ? window.innerHeight : 800);
        const first = firstBlocks(height);
        return {
          first,
          all: false,
          decided: false,
          deferred: new Map(),
          near: 0,
          decorations: DecorationSet.empty,
          shown: DecorationSet.empty,
          drawn: 0,
          reading: false,
        };
      },
      apply: (tr, value, _old, state) => {
        if (value.all) return value;
        // Before the view sets the browser's selection to it.
        if (tr.selectionSet || tr.docChanged) queue.selectWide(spansManyBlocks(state));
        const meta = tr.getMeta(progressiveMountKey) as MountMeta | undefined;
        if (meta === 'all') {
          const empty = DecorationSet.empty;
          return { ...value, all: true, deferred: new Map(), decorations: empty, shown: empty, drawn: value.drawn + 1 };
        }
        let next = value;
        if (tr.docChanged) {
          // The binding writes any change from elsewhere as a replace of the whole page, which keeps the blocks it
          // did not change as the same nodes but drops every mark inside it: those blocks get their marks back, or
          // the caret's own block would turn into a placeholder.
          const whole = replacesWholePage(tr);
          const moved = (set: DecorationSet) => (whole ? markedAgain(tr.before, state.doc, set) : set.map(tr.mapping, tr.doc));
          next = { ...next, decorations: moved(next.decorations), shown: moved(next.shown) };
        }
        if (meta) {
          const marks = editableMarks(state.doc, meta.editable);
          if (marks.length > 0) next = { ...next, shown: next.shown.add(state.doc, marks), drawn: next.drawn + 1 };
        }
        // The first state is built before the binding brings the page's content; the choice waits for it.
        let near: DecorationSet | null = null;
        // Whether more of the page is to be read is known as each part comes (the page's store holds all of it).
        if ((!next.decided && tr.docChanged) || isLateRead(tr)) next = { ...next, reading: unreadBlocks(state) > 0 };
        if (!next.decided && tr.docChanged) {
          const deferred = chooseDeferred(state.doc, next.first);
          const index = selectionIndex(state);
          near = nearDecorations(state.doc, deferred, index);
          next = { ...next, decided: true, deferred, near: index };
        } else if (tr.docChanged && (isLateRead(tr) || addedRun(tr.before, state.doc) >= MIN_DEFERRED_RUN)) {
          // A long run of new blocks (a paste, or one from another tab) and the blocks of a long page read after
          // its first part stand as placeholders like a long page when it opens, except for those near the selection.
          const deferred = withNewDeferred(tr.before, state.doc, next.deferred, next.first);
          const index = selectionIndex(state);
          near = nearDecorations(state.doc, deferred, index);
          next = { ...next, deferred, near: index };
        } else if (next.deferred.size > 0 && (tr.docChanged || tr.selectionSet)) {
          const index = selectionIndex(state);
          if (Math.abs(index - next.near) > NEAR_SELECTION / 2) {
            near = nearDecorations(state.doc, next.deferred, index);
            next = { ...next, near: index };
          }
        }
        // The page's last block put off (the page opening, a run that ends it, the blocks after it gone) is drawn for
        // editing from now on.
        const last = tr.docChanged && next.deferred.size > 0 ? pageEnd(state.doc, next.reading) : null;
        if (last && next.deferred.has(last)) {
          const deferred = new Map(next.deferred);
          deferred.delete(last);
          next = { ...next, deferred, shown: next.shown.add(state.doc, editableMarks(state.doc, [last])), drawn: next.drawn + 1 };
        }
        // The same containers near the selection as before (the blocks read or pasted lie farther): nothing is
        // drawn anew, and the plugins that decorate drawn containers only map their marks.
        if (near && value.decided && sameMarks(next.decorations, near)) near = null;
        if (near) {
          // Swapped within the drawn set, which may hold thousands of run marks that stay as they are.
          const shown = next.shown.remove(next.decorations.find()).add(state.doc, near.find());
          next = { ...next, decorations: near, shown, drawn: next.drawn + 1 };
        }
        return next;
      },
    },
    props: {
      decorations: (state) => progressiveMountKey.getState(state)?.shown,
      nodeViews,
    },
    view(view) {
      queue.serializer = DOMSerializer.fromSchema(view.state.schema);
      queue.contained = view.dom.hasAttribute('data-contained-blocks');
      if (queue.runsStale) queue.layOutRuns();
      let lastTyping = -Infinity;
      let composing = false;
      let idle: (() => void) | null = null;
      const editableAll = (): void => {
        const mounting = progressiveMountKey.getState(view.state);
        if (view.isDestroyed || !mounting || mounting.all) return;
        // Once runs have drawn every placeholder for editing there is nothing left to rebuild.
        const redraw = queue.live > 0;
        view.dispatch(view.state.tr.setMeta(progressiveMountKey, 'all').setMeta('addToHistory', false));
        if (redraw) {
          nodeViews.blockContainer = containerView(queue);
          // The view rebuilds its node views only when its own props change; an empty set of its own does that.
          view.setProps({ nodeViews: {} });
        }
      };
      // While a long paste goes in, each step would lay out the growing page again to draw into it.
      const held = (): boolean =>
        composing || view.composing || isBusy(view.state) || performance.now() - lastTyping < QUIET_AFTER_TYPING_MS;
      const schedule = (): void => {
        if (idle !== null || queue.size === 0 || view.isDestroyed) return;
        idle = whenIdleAndFree(held, (deadline) => {
          idle = null;
          if (view.isDestroyed || queue.size === 0) return;
          // A slice takes the idle time the browser offers, never more, so no frame waits on it.
          const offered = deadline && !deadline.didTimeout ? Math.min(deadline.timeRemaining(), MAX_SLICE_MS) : 0;
          if (queue.drawFor(Math.max(SLICE_MS, offered))) schedule();
        });
      };
      // The top-level positions at the top and bottom edges of the visible area: the page's top-level blocks are
      // searched by their boxes, a few reads of a laid-out page. The view's hit test does the same, but it costs
      // tens of milliseconds on a long page, and it stays the way for blocks not drawn in a column of boxes
      // (collapsed ones have none).
      const visibleRange = (): { from: number; to: number } | null => boxSearch() ?? hitTest();
      const boxSearch = (): { from: number; to: number } | null | undefined => {
        const doc = view.state.doc;
        if (doc.childCount !== 1 || doc.child(0).childCount === 0) return undefined;
        const list = view.nodeDOM(1)?.parentElement;
        if (!list) return undefined;
        const items = list.children;
        const firstWhere = (test: (box: { top: number; bottom: number }) => boolean): number => {
          let low = 0;
          let high = items.length;
          while (low < high) {
            const middle = (low + high) >> 1;
            if (test(queue.boxOf(items[middle]))) high = middle;
            else low = middle + 1;
          }
          return low;
        };
        const first = firstWhere((box) => box.bottom > 0);
        const last = firstWhere((box) => box.top >= window.innerHeight) - 1;
        if (first >= items.length || last < first) return undefined;
        if (queue.boxOf(items[first]).height === 0 || queue.boxOf(items[last]).height === 0) return undefined;
        return { from: view.posAtDOM(list, first) + 1, to: view.posAtDOM(list, last) + 1 };
      };
      const hitTest = (): { from: number; to: number } | null => {
        const box = view.dom.getBoundingClientRect();
        const top = Math.max(box.top, 0) + 1;
        const bottom = Math.min(box.bottom, window.innerHeight) - 1;
        if (bottom <= top) return null;
        const left = box.left + Math.min(24, box.width / 2);
        const from = view.posAtCoords({ left, top })?.pos;
        const to = view.posAtCoords({ left, top: bottom })?.pos;
        return from === undefined || to === undefined ? null : { from, to };
      };
      // Before any typing, placeholders that scroll into view (and those near) are drawn at once, as plain DOM.
      // Found once a frame while scrolling rather than watched one by one: an observer of every placeholder of a
      // long paste costs a good part of each frame.
      let visibleFrame: number | null = null;
      const drawVisible = (): void => {
        visibleFrame = null;
        if (view.isDestroyed || queue.live === 0 || held()) return;
        const range = visibleRange();
        if (range) queue.showOnly(placeholdersAround(view.state.doc, range.from, range.to, queue));
      };
      const visibleSoon = (): void => {
        if (visibleFrame === null && !view.isDestroyed && queue.live > 0) visibleFrame = requestAnimationFrame(drawVisible);
      };
      // From the first typing on, the placeholders in and near the visible area are drawn for editing, once a frame
      // while scrolling.
      let typed = false;
      let frame: number | null = null;
      const drawNearView = (): void => {
        frame = null;
        drawForEditing(false);
      };
      // With `aroundCaret`, also those the view will show once a key scrolls a caret outside it into view. With
      // `inFrame`, blocks to draw wait for a frame of their own, so that the frame being drawn is not held.
      const drawForEditing = (aroundCaret: boolean, inFrame = false): void => {
        const mounting = progressiveMountKey.getState(view.state);
        if (view.isDestroyed || !mounting || mounting.all || queue.live === 0 || isBusy(view.state)) return;
        // Redrawing under an input method would break the composition; it waits for the composition's end.
        if (composing || view.composing) return;
        const range = visibleRange();
        if (!range) return;
        const doc = view.state.doc;
        const nodes = placeholdersAround(doc, range.from, range.to, queue);
        if (aroundCaret) {
          const head = view.state.selection.head;
          if (head < range.from || head > range.to) {
            const shown = topIndexAt(doc, range.to) - topIndexAt(doc, range.from);
            const have = new Set(nodes);
            for (const node of placeholdersAround(doc, head, head, queue, NEAR_VIEW_BLOCKS + shown)) if (!have.has(node)) nodes.push(node);
          }
          // Nothing to make ready: what is drawn and folded stays as it is until the person types or scrolls.
          if (nodes.length === 0) return;
        }
        if (inFrame && nodes.length > 0) return nearViewSoon();
        // Those drawn for editing go from the queue; the ones left behind fold.
        queue.foldAllBut(nodes);
        if (nodes.length === 0) return;
        // The browser may have moved the caret (Page Down scrolls and moves it) without the view having read it
        // yet: read it first, or redrawing puts back the selection the view last knew.
        (view as unknown as { domObserver: { flush(): void } }).domObserver.flush();
        view.dispatch(view.state.tr.setMeta(progressiveMountKey, { editable: nodes } satisfies MountMeta).setMeta('addToHistory', false));
      };
      const nearViewSoon = (): void => {
        if (typed && frame === null && !view.isDestroyed) frame = requestAnimationFrame(drawNearView);
      };
      // The browser sends scroll events as it draws a frame. A frame asked for from here holds the next key's frame
      // back, so one is asked for only when there are blocks to draw; those that scrolled away fold at once.
      const onScroll = (event: Event): void => {
        if (!typed) return visibleSoon();
        // A scroller inside the editor or beside it moves no block into or out of view.
        if (event.target instanceof Element && !event.target.contains(view.dom)) return;
        if (frame === null) drawForEditing(false, true);
      };
      // Once the caret lands (a click, a command, the focus) the placeholders it will type among are drawn for
      // editing in the next idle slice, so that the first key does not draw them in its own frame.
      let ready: (() => void) | null = null;
      let pointerDown = false;
      const readySoon = (): void => {
        if (ready !== null || view.isDestroyed || queue.live === 0 || !view.hasFocus()) return;
        ready = whenIdleAndFree(held, () => {
          ready = null;
          // Redrawing under a drag would lose the selection being made; the button's release asks again.
          // A selection across much of the page keeps every run in layout and is replaced by the key as a whole.
          if (view.isDestroyed || pointerDown || !view.hasFocus() || spansManyBlocks(view.state)) return;
          drawForEditing(true);
        });
      };
      const onPointerUp = (): void => {
        if (!pointerDown) return;
        pointerDown = false;
        readySoon();
      };
      // The key that starts typing goes into blocks drawn for editing already (those near the caret): the others
      // in view wait for a pause, as for a caret that lands, rather than hold that key's frame (a long paste leaves
      // hundreds in view, 150 ms in WebKit).
      const startTyping = (): void => {
        if (typed) return;
        typed = true;
        readySoon();
      };
      const onKey = (event: KeyboardEvent): void => {
        if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'f') editableAll();
      };
      // The browser extends a selection by Shift+click only as far as it can lay the page out: across folded
      // placeholders it stops at the clicked block's start.
      const onMouseDown = (event: MouseEvent): void => {
        // Only the main button drags out a selection; the others open menus, which may take the release.
        if (event.button === 0) pointerDown = true;
        if (event.shiftKey) queue.unfoldAll();
      };
      // No mouseup reaches the page after a drag of the selection (the drop, moving the caret, asks again), nor after
      // the window lost the focus with the button down.
      const onPointerLost = (): void => {
        pointerDown = false;
      };
      const onInput = (): void => {
        lastTyping = performance.now();
        startTyping();
      };
      const onCompositionStart = (): void => {
        composing = true;
      };
      const onCompositionEnd = (): void => {
        composing = false;
        lastTyping = performance.now();
        schedule();
        nearViewSoon();
      };
      const dom = view.dom;
      dom.addEventListener('beforeinput', onInput);
      dom.addEventListener('mousedown', onMouseDown, true);
      dom.addEventListener('compositionstart', onCompositionStart);
      dom.addEventListener('compositionend', onCompositionEnd);
      dom.addEventListener('focus', readySoon);
      dom.addEventListener('dragstart', onPointerLost, true);
      window.addEventListener('mouseup', onPointerUp, true);
      window.addEventListener('blur', onPointerLost);
      window.addEventListener('keydown', onKey, true);
      window.addEventListener('beforeprint', editableAll);
      window.addEventListener('scroll', onScroll, { capture: true, passive: true });
      window.addEventListener('resize', onScroll);
      schedule();
      visibleSoon();
      // Measuring lays out a hidden copy of the editor's frame, so only an editor that has or will have placeholders
      // does it: a long page once its first blocks are drawn, before the placeholders of a page read in steps are
      // made; a short one when a long paste first brings some (those of that step keep the estimate).
      const measure = (): void => {
        if (!view.isDestroyed && queue.serializer) queue.heights.measure(view, queue.serializer);
      };
      let measureFrame: number | null = requestAnimationFrame(() => {
        measureFrame = null;
        const mounting = progressiveMountKey.getState(view.state);
        if ((mounting?.deferred.size ?? 0) > 0 || unreadBlocks(view.state) > 0) measure();
      });
      const measureSoon = (): void => {
        if (measureFrame === null && !queue.heights.measured && !view.isDestroyed) {
          measureFrame = requestAnimationFrame(() => {
            measureFrame = null;
            measure();
          });
        }
      };
      return {
        update: (_view, previous) => {
          schedule();
          if (queue.runsStale) queue.layOutRuns();
          if ((progressiveMountKey.getState(view.state)?.deferred.size ?? 0) > 0) measureSoon();
          if (isBusy(previous) && !isBusy(view.state)) {
            if (typed) nearViewSoon();
            else visibleSoon();
          } else if (progressiveMountKey.getState(previous)?.deferred !== progressiveMountKey.getState(view.state)?.deferred) {
            // New placeholders (a long paste) may stand in the visible area.
            if (typed) nearViewSoon();
            else visibleSoon();
          } else if (!typed && previous.doc !== view.state.doc) {
            // A change above the visible area can bring placeholders into it.
            visibleSoon();
          }
          if (previous.doc === view.state.doc && !previous.selection.eq(view.state.selection)) readySoon();
        },
        destroy() {
          idle?.();
          ready?.();
          if (frame !== null) cancelAnimationFrame(frame);
          if (visibleFrame !== null) cancelAnimationFrame(visibleFrame);
          if (measureFrame !== null) cancelAnimationFrame(measureFrame);
          window.removeEventListener('scroll', onScroll, { capture: true });
          window.removeEventListener('resize', onScroll);
          queue.clear();
          dom.removeEventListener('beforeinput', onInput);
          dom.removeEventListener('mousedown', onMouseDown, true);
          dom.removeEventListener('compositionstart', onCompositionStart);
          dom.removeEventListener('compositionend', onCompositionEnd);
          dom.removeEventListener('focus', readySoon);
          dom.removeEventListener('dragstart', onPointerLost, true);
          window.removeEventListener('mouseup', onPointerUp, true);
          window.removeEventListener('blur', onPointerLost);
          window.removeEventListener('keydown', onKey, true);
          window.removeEventListener('beforeprint', editableAll);
        },
      };
    },
  });
}

/**
 * Changes whenever other top-level containers come to be drawn for editing or stop being drawn so, edits of the page
 * aside (a changed container is drawn). Read after this plugin's state is applied, from a plugin placed after it.
 */
export function drawnGeneration(state: EditorState): number {
  return progressiveMountKey.getState(state)?.drawn ?? 0;
}

/** Visits the top-level containers drawn for editing, with their positions; placeholders show no decorations. */
export function forEachDrawnContainer(state: EditorState, visit: (container: PMNode, pos: number) => void): void {
  const mounting = progressiveMountKey.getState(state);
  const every = !mounting || mounting.all || mounting.deferred.size === 0;
  const marked = every
    ? null
    : new Set(mounting.shown.find(undefined, undefined, isEditableMark).map((deco) => deco.from - 1));
  state.doc.forEach((group, groupPos) =>
    group.forEach((container, offset) => {
      const pos = groupPos + 1 + offset;
      if (every || !mounting.deferred.has(container) || marked!.has(pos)) visit(container, pos);
    }),
  );
}

/** Of `items` in document order, those inside containers drawn for editing. */
export function inDrawnContainers<T>(state: EditorState, items: Iterable<T>, posOf: (item: T) => number): T[] {
  const ranges: [number, number][] = [];
  forEachDrawnContainer(state, (container, pos) => ranges.push([pos, pos + container.nodeSize]));
  const kept: T[] = [];
  let range = 0;
  for (const item of items) {
    const pos = posOf(item);
    while (range < ranges.length && ranges[range][1] <= pos) range++;
    if (range === ranges.length) break;
    if (pos > ranges[range][0]) kept.push(item);
  }
  return kept;
}

export function isFullyEditable(state: EditorState): boolean {
  return progressiveMountKey.getState(state)?.all ?? true;
}

export const progressiveMount: EditorExtension = {
  name: 'progressiveMount',
  plugins: () => [progressiveMountPlugin()],
};
