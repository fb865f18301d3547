// `progressiveMount`: a long page is drawn in steps. Top-level blocks beyond the first few hundred first stand as
// placeholders of an estimated height and are drawn in idle slices of about 4 ms; never within 250 ms of typing or
// while text is being composed, because redrawing under an input method breaks the composition. Placeholders that
// scroll into view are drawn at once, and everything is drawn when the person types, searches the page or prints.
// Blocks within 30 of the selection are always drawn, so the caret never stands in a placeholder.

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
const MIN_STEP = 50;
// A busy page may never be idle; a slice then runs after this long anyway.
const IDLE_TIMEOUT_MS = 50;
const MAX_STEP = 1000;

export interface MountState {
  /** Top-level blocks before this index are drawn. */
  limit: number;
  all: boolean;
  /** Indices drawn out of order (scrolled into view). */
  forced: ReadonlySet<number>;
  decorations: DecorationSet;
}

type MountChange = { grow: number } | { all: true } | { force: number[] };

export const progressiveMountKey = new PluginKey<MountState>('progressiveMount');

/** How many top-level blocks are drawn at first for a window of this height. */
export function firstBlocks(windowHeight: number): number {
  return Math.max(MIN_FIRST_BLOCKS, Math.ceil(windowHeight / LINE_PX) + EXTRA_BLOCKS);
}

function topLevelCount(doc: PMNode): number {
  let count = 0;
  doc.forEach((group) => (count += group.childCount));
  return count;
}

function selectionIndex(state: EditorState): number {
  const $head = state.selection.$head;
  if ($head.depth < 2) return 0;
  let index = 0;
  const groupIndex = $head.index(0);
  for (let g = 0; g < groupIndex; g++) index += state.doc.child(g).childCount;
  return index + $head.index(1);
}

function decorate(state: EditorState, limit: number, forced: ReadonlySet<number>): DecorationSet {
  const near = selectionIndex(state);
  const decos: Decoration[] = [];
  let index = 0;
  let pos = 0;
  state.doc.forEach((group) => {
    let childPos = pos + 1;
    group.forEach((container) => {
      if (index >= limit && Math.abs(index - near) > NEAR_SELECTION && !forced.has(index)) {
        decos.push(Decoration.node(childPos, childPos + container.nodeSize, {}, { deferred: index }));
      }
      childPos += container.nodeSize;
      index++;
    });
    pos += group.nodeSize;
  });
  return decos.length === 0 ? DecorationSet.empty : DecorationSet.create(state.doc, decos);
}

// "All drawn" is only latched by the idle loop reaching the end or by typing, find and print: the first state is
// built before the binding brings the page's content, so a short document then says nothing about the page.
function nextState(state: EditorState, value: Omit<MountState, 'decorations'>): MountState {
  const drawn = value.all || value.limit >= topLevelCount(state.doc);
  return { ...value, decorations: drawn ? DecorationSet.empty : decorate(state, value.limit, value.forced) };
}

function estimatedHeight(container: PMNode): number {
  const lines = Math.max(1, Math.ceil(container.textContent.length / 80));
  return lines * 24 + 4;
}

const deferredIndex = (decorations: readonly Decoration[]): number | null => {
  for (const deco of decorations) {
    const spec = deco.spec as { deferred?: number };
    if (typeof spec.deferred === 'number') return spec.deferred;
  }
  return null;
};

/** Draws a container normally, or as a placeholder while its decoration says it is deferred. */
function containerView(observer: () => IntersectionObserver | null) {
  return (node: PMNode, view: EditorView, _getPos: () => number | undefined, decorations: readonly Decoration[]): NodeView => {
    const deferred = deferredIndex(decorations);
    if (deferred !== null) {
      const dom = document.createElement('div');
      dom.dataset.deferred = String(deferred);
      dom.style.height = estimatedHeight(node) + 'px';
      dom.contentEditable = 'false';
      observer()?.observe(dom);
      return {
        dom,
        update: (next, nextDecorations) => next.type === node.type && deferredIndex(nextDecorations) !== null && next.eq(node),
        ignoreMutation: () => true,
        destroy: () => observer()?.unobserve(dom),
      };
    }
    const spec = node.type.spec.toDOM!(node);
    const { dom, contentDOM } = DOMSerializer.renderSpec(view.dom.ownerDocument, spec);
    return {
      dom: dom as HTMLElement,
      contentDOM: contentDOM as HTMLElement,
      // Attributes are drawn on the outer element, so a change of them draws the container afresh.
      update: (next, nextDecorations) => {
        if (next.type !== node.type || deferredIndex(nextDecorations) !== null || !sameAttrs(next, node)) return false;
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
  let observer: IntersectionObserver | null = null;
  return new Plugin<MountState>({
    key: progressiveMountKey,
    state: {
      init: (_config, state) => {
        const height = options.windowHeight?.() ?? (typeof window !== 'undefined' ? window.innerHeight : 800);
        return nextState(state, { limit: firstBlocks(height), all: false, forced: new Set() });
      },
      apply: (tr, value, _old, state) => {
        const change = tr.getMeta(progressiveMountKey) as MountChange | undefined;
        if (value.all) return value;
        if (!change && !tr.docChanged && !tr.selectionSet) return value;
        if (change && 'all' in change) return nextState(state, { ...value, all: true });
        if (change && 'grow' in change) return nextState(state, { ...value, limit: value.limit + change.grow });
        if (change && 'force' in change) return nextState(state, { ...value, forced: new Set([...value.forced, ...change.force]) });
        return nextState(state, value);
      },
    },
    props: {
      decorations: (state) => progressiveMountKey.getState(state)?.decorations,
      nodeViews: { blockContainer: containerView(() => observer) },
    },
    view(view) {
      let lastTyping = -Infinity;
      let composing = false;
      let idle: number | null = null;
      let step = 50;
      const mounting = (): MountState | undefined => progressiveMountKey.getState(view.state);
      const all = (): void => {
        if (!mounting()?.all && !view.isDestroyed) view.dispatch(view.state.tr.setMeta(progressiveMountKey, { all: true }));
      };
      const schedule = (): void => {
        if (idle !== null || mounting()?.all || view.isDestroyed) return;
        const run = (): void => {
          idle = null;
          if (view.isDestroyed || mounting()?.all) return;
          if (composing || view.composing || performance.now() - lastTyping < QUIET_AFTER_TYPING_MS) {
            idle = window.setTimeout(() => {
              idle = null;
              schedule();
            }, QUIET_AFTER_TYPING_MS);
            return;
          }
          const sliceStart = performance.now();
          // Steps of a slice until it has taken its time; each step draws `step` more blocks.
          while (performance.now() - sliceStart < SLICE_MS) {
            if (mounting()!.limit >= topLevelCount(view.state.doc)) {
              all();
              return;
            }
            const started = performance.now();
            view.dispatch(view.state.tr.setMeta(progressiveMountKey, { grow: step }).setMeta('addToHistory', false));
            const spent = performance.now() - started;
            // Each step also costs what does not depend on its size (the view compares every top-level block), so
            // steps never shrink below a floor that amortises it.
            step = spent > SLICE_MS ? Math.max(MIN_STEP, Math.round(step / 2)) : Math.min(MAX_STEP, step * 2);
          }
          schedule();
        };
        idle = (typeof requestIdleCallback === 'function' ? requestIdleCallback(run, { timeout: IDLE_TIMEOUT_MS }) : window.setTimeout(run, 16)) as number;
      };
      if (typeof IntersectionObserver !== 'undefined') {
        observer = new IntersectionObserver((entries) => {
          const indices = entries
            .filter((entry) => entry.isIntersecting)
            .map((entry) => Number((entry.target as HTMLElement).dataset.deferred))
            .filter((index) => Number.isFinite(index));
          if (indices.length === 0 || view.isDestroyed || composing || view.composing) return;
          view.dispatch(view.state.tr.setMeta(progressiveMountKey, { force: indices }).setMeta('addToHistory', false));
        });
      }
      const onKey = (event: KeyboardEvent): void => {
        if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'f') all();
      };
      const onInput = (): void => {
        lastTyping = performance.now();
        // Drawing everything under an input method would break the composition; it waits for its end.
        if (!composing && !view.composing) all();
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
      window.addEventListener('beforeprint', all);
      schedule();
      return {
        update: () => schedule(),
        destroy() {
          if (idle !== null) {
            if (typeof cancelIdleCallback === 'function') cancelIdleCallback(idle);
            clearTimeout(idle);
          }
          observer?.disconnect();
          observer = null;
          dom.removeEventListener('beforeinput', onInput);
          dom.removeEventListener('compositionstart', onCompositionStart);
          dom.removeEventListener('compositionend', onCompositionEnd);
          window.removeEventListener('keydown', onKey, true);
          window.removeEventListener('beforeprint', all);
        },
      };
    },
  });
}

export function isFullyMounted(state: EditorState): boolean {
  return progressiveMountKey.getState(state)?.all ?? true;
}

export const progressiveMount: EditorExtension = {
  name: 'progressiveMount',
  plugins: () => [progressiveMountPlugin()],
};
