// `progressiveMount`: a long page is drawn in steps. Top-level blocks beyond the first few hundred first stand as
// placeholders of an estimated height and are drawn in idle slices of about 4 ms; never within 250 ms of typing or
// while text is being composed, because redrawing under an input method breaks the composition. Placeholders that
// scroll into view are drawn at once, and everything becomes editable when the person types, searches the page or
// prints. Blocks within 30 of the selection are always drawn in full, so the caret never stands in a placeholder.
//
// A slice draws placeholders as plain DOM from the schema's own rendering, without a transaction: the cost of a
// slice is the blocks it draws, not the size of the page. Turning them into editable blocks is one transaction,
// done on the first typing.

import { DOMSerializer, type Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type EditorState } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView, type NodeView } from '@tiptap/pm/view';
import type { EditorExtension } from './extensions';

export const MIN_FIRST_BLOCKS = 200;
const LINE_PX = 22;
const EXTRA_BLOCKS = 24;
const NEAR_SELECTION = 30;
const SLICE_MS = 4;
const QUIET_AFTER_TYPING_MS = 250;
// A busy page may never be idle; a slice then runs after this long anyway.
const IDLE_TIMEOUT_MS = 50;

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
}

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
        decos.push(Decoration.node(childPos, childPos + container.nodeSize, {}, { editable: true }));
      }
      childPos += container.nodeSize;
    }
    pos += group.nodeSize;
  }
  return decos.length === 0 ? DecorationSet.empty : DecorationSet.create(doc, decos);
}

function estimatedHeight(container: PMNode): number {
  const lines = Math.max(1, Math.ceil(container.textContent.length / 80));
  return lines * 24 + 4;
}

const markedEditable = (decorations: readonly Decoration[]): boolean =>
  decorations.some((deco) => (deco.spec as { editable?: boolean }).editable === true);

/** The index of a container drawn as a placeholder, or null when it is drawn for editing. */
function deferredIndex(state: MountState | undefined, node: PMNode, decorations: readonly Decoration[]): number | null {
  if (!state || state.all) return null;
  const index = state.deferred.get(node);
  return index === undefined || markedEditable(decorations) ? null : index;
}

interface Placeholder {
  dom: HTMLElement;
  node: PMNode;
  index: number;
  drawn: boolean;
}

/** The placeholders of one editor, drawn lowest index first. */
class PlaceholderQueue {
  private pending: Placeholder[] = [];
  private byElement = new WeakMap<Element, Placeholder>();
  private sorted = true;
  observer: IntersectionObserver | null = null;
  serializer: DOMSerializer | null = null;

  add(entry: Placeholder): void {
    const last = this.pending[this.pending.length - 1];
    if (last && last.index > entry.index) this.sorted = false;
    this.pending.push(entry);
    this.byElement.set(entry.dom, entry);
    this.observer?.observe(entry.dom);
  }

  /** The placeholder's editor view went (drawn for editing or removed): it is no longer drawn here. */
  remove(entry: Placeholder): void {
    this.observer?.unobserve(entry.dom);
    entry.drawn = true;
  }

  drawElement(element: Element): void {
    const entry = this.byElement.get(element);
    if (entry) this.draw(entry);
  }

  get size(): number {
    return this.pending.length;
  }

  draw(entry: Placeholder): void {
    if (entry.drawn || !this.serializer || !entry.dom.isConnected) return;
    entry.drawn = true;
    this.observer?.unobserve(entry.dom);
    entry.dom.replaceChildren(this.serializer.serializeNode(entry.node));
    entry.dom.style.height = '';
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
  }
}

/** Draws a container for editing, or as a placeholder while it is deferred. */
function containerView(queue: PlaceholderQueue) {
  return (node: PMNode, view: EditorView, _getPos: () => number | undefined, decorations: readonly Decoration[]): NodeView => {
    const mounting = (): MountState | undefined => progressiveMountKey.getState(view.state);
    const deferred = deferredIndex(mounting(), node, decorations);
    if (deferred !== null) {
      const dom = document.createElement('div');
      dom.dataset.deferred = String(deferred);
      dom.style.height = estimatedHeight(node) + 'px';
      dom.contentEditable = 'false';
      const entry: Placeholder = { dom, node, index: deferred, drawn: false };
      queue.add(entry);
      return {
        dom,
        update: (next, nextDecorations) => next === node && deferredIndex(mounting(), next, nextDecorations) !== null,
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
      update: (next, nextDecorations) => {
        if (next.type !== node.type || !sameAttrs(next, node)) return false;
        if (deferredIndex(mounting(), next, nextDecorations) !== null) return false;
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
        return { first, all: false, decided: false, deferred: new Map(), near: 0, decorations: DecorationSet.empty };
      },
      apply: (tr, value, _old, state) => {
        if (value.all) return value;
        if (tr.getMeta(progressiveMountKey) === 'all') {
          return { ...value, all: true, deferred: new Map(), decorations: DecorationSet.empty };
        }
        // The first state is built before the binding brings the page's content; the choice waits for it.
        if (!value.decided && tr.docChanged) {
          const deferred = chooseDeferred(state.doc, value.first);
          const near = selectionIndex(state);
          return { ...value, decided: true, deferred, near, decorations: nearDecorations(state.doc, deferred, near) };
        }
        if (value.deferred.size === 0 || (!tr.docChanged && !tr.selectionSet)) return value;
        const near = selectionIndex(state);
        if (Math.abs(near - value.near) <= NEAR_SELECTION / 2) {
          return tr.docChanged ? { ...value, decorations: value.decorations.map(tr.mapping, tr.doc) } : value;
        }
        return { ...value, near, decorations: nearDecorations(state.doc, value.deferred, near) };
      },
    },
    props: {
      decorations: (state) => progressiveMountKey.getState(state)?.decorations,
      nodeViews,
    },
    view(view) {
      queue.serializer = DOMSerializer.fromSchema(view.state.schema);
      let lastTyping = -Infinity;
      let composing = false;
      let idle: number | null = null;
      let timer: ReturnType<typeof setTimeout> | null = null;
      const editableAll = (): void => {
        const mounting = progressiveMountKey.getState(view.state);
        if (view.isDestroyed || !mounting || mounting.all) return;
        const redraw = mounting.deferred.size > 0;
        view.dispatch(view.state.tr.setMeta(progressiveMountKey, 'all').setMeta('addToHistory', false));
        if (redraw) {
          nodeViews.blockContainer = containerView(queue);
          // The view rebuilds its node views only when its own props change; an empty set of its own does that.
          view.setProps({ nodeViews: {} });
        }
      };
      const held = (): boolean => composing || view.composing || performance.now() - lastTyping < QUIET_AFTER_TYPING_MS;
      const schedule = (): void => {
        if (idle !== null || timer !== null || queue.size === 0 || view.isDestroyed) return;
        const run = (): void => {
          idle = null;
          if (view.isDestroyed) return;
          if (held()) {
            timer = setTimeout(() => {
              timer = null;
              schedule();
            }, QUIET_AFTER_TYPING_MS);
            return;
          }
          if (queue.drawFor(SLICE_MS)) schedule();
        };
        idle = (typeof requestIdleCallback === 'function'
          ? requestIdleCallback(run, { timeout: IDLE_TIMEOUT_MS })
          : setTimeout(run, 16)) as unknown as number;
      };
      if (typeof IntersectionObserver !== 'undefined') {
        queue.observer = new IntersectionObserver((entries) => {
          if (held()) return;
          for (const entry of entries) if (entry.isIntersecting) queue.drawElement(entry.target);
        });
      }
      const onKey = (event: KeyboardEvent): void => {
        if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'f') editableAll();
      };
      const onInput = (): void => {
        lastTyping = performance.now();
        // Redrawing under an input method would break the composition; it waits for the composition's end. The
        // redraw runs after this input has reached the page, never under it.
        if (!composing && !view.composing) setTimeout(editableAll, 0);
      };
      const onCompositionStart = (): void => {
        composing = true;
      };
      const onCompositionEnd = (): void => {
        composing = false;
        lastTyping = performance.now();
        schedule();
      };
      const dom = view.dom;
      dom.addEventListener('beforeinput', onInput);
      dom.addEventListener('compositionstart', onCompositionStart);
      dom.addEventListener('compositionend', onCompositionEnd);
      window.addEventListener('keydown', onKey, true);
      window.addEventListener('beforeprint', editableAll);
      schedule();
      return {
        update: () => schedule(),
        destroy() {
          if (idle !== null) {
            if (typeof cancelIdleCallback === 'function') cancelIdleCallback(idle);
            clearTimeout(idle as unknown as ReturnType<typeof setTimeout>);
          }
          if (timer !== null) clearTimeout(timer);
          queue.observer?.disconnect();
          queue.observer = null;
          queue.clear();
          dom.removeEventListener('beforeinput', onInput);
          dom.removeEventListener('compositionstart', onCompositionStart);
          dom.removeEventListener('compositionend', onCompositionEnd);
          window.removeEventListener('keydown', onKey, true);
          window.removeEventListener('beforeprint', editableAll);
        },
      };
    },
  });
}

export function isFullyEditable(state: EditorState): boolean {
  return progressiveMountKey.getState(state)?.all ?? true;
}

export const progressiveMount: EditorExtension = {
  name: 'progressiveMount',
  plugins: () => [progressiveMountPlugin()],
};
