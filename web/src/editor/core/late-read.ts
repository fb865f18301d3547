// Reading a long page in steps. The binding would build editor nodes for every block of the stored page before
// the first one is drawn; on a page of thousands of blocks that reading, and everything that grows with the size
// of the editor's document, holds the first frame. Here the editor's document starts as the page's first blocks,
// and the rest is read in idle slices (none while the person types), each appended at the end of the page's block
// group by a transaction of the binding's own, so nothing is written back to the shared document by reading.
//
// Until the reading ends the editor's block group is the first part of the stored one. The binding's writer then
// compares the edited document with that part only (`storedPart`), so the unread blocks stay as they are. A change
// from elsewhere makes the binding read the whole page at once; anything that works on the whole page (find,
// select all, copy, drag, print) reads the rest first.

import { Fragment, Slice, type Node as PMNode, type Schema } from '@tiptap/pm/model';
import { TextSelection, type EditorState, type Plugin, type Transaction } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { initProseMirrorDoc, ySyncPluginKey } from 'y-prosemirror';
import * as Y from 'yjs';
import { groupPart } from './group-part';
import { QUIET_AFTER_TYPING_MS, whenIdle } from './idle-work';

/** Pages of more top-level blocks than this are read in steps; smaller ones are read whole at once. */
export const READ_IN_STEPS_ABOVE = 2000;
// A slice, its reading and the transaction that appends its blocks, takes about this long. Part of the
// transaction's cost grows with the page whatever the slice, so slices are sized from the time the last one took.
const SLICE_MS = 24;
const FIRST_SLICE_BLOCKS = 200;
const MIN_SLICE_BLOCKS = 100;
// While text is being composed reading waits, and looks again after this long.
const COMPOSING_RETRY_MS = 50;
const LATE_READ = 'lateRead';

/** What the reading needs of y-prosemirror's binding. */
export interface ReadingBinding {
  type: Y.XmlFragment;
  mapping: Map<Y.XmlFragment | Y.XmlElement | Y.XmlText, PMNode | PMNode[]>;
  prosemirrorView: EditorView | null;
  mux: (inner: () => void, otherwise?: () => void) => void;
  _forceRerender(): void;
}

/** The blocks appended by a transaction of the late reading, or undefined for any other transaction. */
export function lateReadBlocks(tr: Transaction): readonly PMNode[] | undefined {
  return tr.getMeta(LATE_READ) as readonly PMNode[] | undefined;
}

export const isLateRead = (tr: Transaction): boolean => lateReadBlocks(tr) !== undefined;

/** The fragment's one block group, which holds every block of a page. */
export function soleGroup(fragment: Y.XmlFragment): Y.XmlElement | null {
  if (fragment.length !== 1) return null;
  const child = fragment.get(0);
  return child instanceof Y.XmlElement ? child : null;
}

/** The editor's block group when it stands for the first part of `group` (or all of it). */
function editorGroup(state: EditorState, group: Y.XmlElement): PMNode | null {
  const doc = state.doc;
  return doc.childCount === 1 && doc.child(0).type.name === group.nodeName ? doc.child(0) : null;
}

/** How many of the page's top-level blocks are not read into the editor yet. */
export function unreadBlocks(state: EditorState): number {
  const binding = ySyncPluginKey.getState(state)?.binding as ReadingBinding | undefined;
  const group = binding && soleGroup(binding.type);
  const read = group && editorGroup(state, group);
  return read ? Math.max(0, group.length - read.childCount) : 0;
}

/**
 * The group as the binding's writer should see it: only its children that the editor has read, as the last
 * written or read editor group shows. Those come first, so their indices are the group's own and every change
 * the writer makes through it lands on the group itself.
 */
export function storedPart(binding: ReadingBinding, group: Y.XmlElement): Y.XmlElement {
  const known = binding.mapping.get(group);
  const read = known && !Array.isArray(known) ? known.childCount : group.length;
  return read >= group.length ? group : groupPart(group, 0, read);
}

/** Editor nodes for the group's children from `from` to `to`, entered in the binding's mapping. */
function readChildren(binding: ReadingBinding, schema: Schema, group: Y.XmlElement, from: number, to: number): PMNode[] {
  const part = { toArray: () => group.slice(from, to) } as unknown as Y.XmlFragment;
  const { doc, mapping } = initProseMirrorDoc(part, schema);
  mapping.forEach((node, type) => binding.mapping.set(type as Y.XmlElement | Y.XmlText, node));
  const nodes: PMNode[] = [];
  doc.forEach((node) => nodes.push(node));
  return nodes;
}

/**
 * The binding's first reading of a long page takes its first `first()` blocks only. Call before the binding's
 * view is made (the first reading happens there).
 */
export function readFirstPart(binding: ReadingBinding, schema: Schema, first: () => number): void {
  const readWhole = binding._forceRerender.bind(binding);
  binding._forceRerender = () => {
    const group = soleGroup(binding.type);
    const view = binding.prosemirrorView;
    const count = first();
    if (!group || !view || group.length <= Math.max(READ_IN_STEPS_ABOVE, count)) {
      readWhole();
      return;
    }
    binding.mapping.clear();
    binding.mux(() => {
      const groupNode = schema.node(group.nodeName, group.getAttributes(), readChildren(binding, schema, group, 0, count));
      binding.mapping.set(group, groupNode);
      const before = view.state;
      const tr = before.tr.replace(0, before.doc.content.size, new Slice(Fragment.from(groupNode), 0, 0));
      const clamp = (pos: number) => Math.min(Math.max(pos, 0), tr.doc.content.size);
      tr.setSelection(TextSelection.create(tr.doc, clamp(before.selection.anchor), clamp(before.selection.head)));
      view.dispatch(tr.setMeta('addToHistory', false).setMeta(ySyncPluginKey, { isChangeOrigin: true, binding }));
    });
  };
}

/**
 * Reads the rest of a page begun by `readFirstPart` in idle slices, never while text is being composed, and all of
 * it at once before anything that works on the whole page.
 */
export function readRestLater(binding: ReadingBinding, view: EditorView): { destroy(): void } {
  const schema = view.state.schema;
  let sliceBlocks = FIRST_SLICE_BLOCKS;
  // Cancels the step waiting to run.
  let pending: (() => void) | null = null;

  /** Appends up to `limit` more blocks; false once everything is read. */
  const readMore = (limit: number): boolean => {
    const group = soleGroup(binding.type);
    const read = group && editorGroup(view.state, group);
    if (view.isDestroyed || !group || !read || read.childCount >= group.length) return false;
    const from = read.childCount;
    const to = Math.min(group.length, from + limit);
    const start = performance.now();
    const nodes = readChildren(binding, schema, group, from, to);
    const tr = view.state.tr.insert(1 + read.content.size, nodes);
    tr.setMeta(LATE_READ, nodes).setMeta('addToHistory', false).setMeta(ySyncPluginKey, { isChangeOrigin: true });
    binding.mux(() => view.dispatch(tr));
    const now = editorGroup(view.state, group);
    // Refused (the content check closed the editor): reading stops.
    if (!now || now.childCount !== from + nodes.length) return false;
    binding.mapping.set(group, now);
    if (Number.isFinite(limit)) {
      const ratio = SLICE_MS / Math.max(1, performance.now() - start);
      sliceBlocks = Math.max(MIN_SLICE_BLOCKS, Math.round(limit * Math.min(2, Math.max(0.5, ratio))));
    }
    return to < group.length;
  };

  let lastTyping = -Infinity;
  const onInput = (): void => {
    lastTyping = performance.now();
  };
  const schedule = (): void => {
    if (pending !== null || view.isDestroyed) return;
    const run = (): void => {
      pending = null;
      if (view.isDestroyed) return;
      // A slice costs a frame or two on a long page: none is read while the person types.
      const typing = QUIET_AFTER_TYPING_MS - (performance.now() - lastTyping);
      if (view.composing || typing > 0) {
        const timer = setTimeout(run, view.composing ? COMPOSING_RETRY_MS : typing);
        pending = () => clearTimeout(timer);
        return;
      }
      if (readMore(sliceBlocks)) schedule();
      else stopListening();
    };
    pending = whenIdle(() => run());
  };

  const readAll = (): void => {
    if (unreadBlocks(view.state) > 0) readMore(Infinity);
    stopListening();
  };
  // Whole-page commands come with Ctrl or Cmd (find, select all, the page's end, copy); the rest by their events.
  const onKey = (event: KeyboardEvent): void => {
    if (event.ctrlKey || event.metaKey) readAll();
  };
  // A copy may go to the body while the editor has the focus (the browser dropped its selection); the editor
  // copies its own selection then, so the page is read for it too.
  const onClipboard = (event: Event): void => {
    if (view.hasFocus() || (event.target instanceof Node && dom.contains(event.target))) readAll();
  };
  const dom = view.dom;
  // Only a page still being read listens: most editors (short pages, canvas notes) never need to.
  let listening = false;
  const listeners: [target: EventTarget, type: string, listener: EventListener, capture: boolean][] = [
    [window, 'keydown', onKey as EventListener, true],
    [window, 'beforeprint', readAll, false],
    [document, 'copy', onClipboard, true],
    [document, 'cut', onClipboard, true],
    [dom, 'dragstart', readAll, true],
    [dom, 'beforeinput', onInput, true],
  ];
  function stopListening(): void {
    if (!listening) return;
    listening = false;
    for (const [target, type, listener, capture] of listeners) target.removeEventListener(type, listener, capture);
  }
  if (unreadBlocks(view.state) > 0) {
    listening = true;
    for (const [target, type, listener, capture] of listeners) target.addEventListener(type, listener, capture);
    schedule();
  }
  return {
    destroy() {
      pending?.();
      stopListening();
    },
  };
}

/** Makes the binding of this sync plugin read a long page's first part first. */
export function withLateReading(plugin: Plugin, first: () => number): Plugin {
  const makeView = plugin.spec.view;
  if (!makeView) return plugin;
  plugin.spec.view = (view) => {
    const binding = ySyncPluginKey.getState(view.state)?.binding as ReadingBinding | undefined;
    if (binding) readFirstPart(binding, view.state.schema, first);
    return makeView(view);
  };
  return plugin;
}
