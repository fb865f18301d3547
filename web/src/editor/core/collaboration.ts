// `collaboration`: the binding of the editor to its fragment, the document's own undo history, and the content
// check. The undo manager belongs here so that a long paste can widen its capture window to one step.

import { Fragment, type Node as PMNode, type Schema } from '@tiptap/pm/model';
import { Plugin, PluginKey, TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import {
  getRelativeSelection,
  redoCommand,
  undoCommand,
  updateYFragment,
  ySyncPlugin,
  ySyncPluginKey,
  yUndoPlugin,
  yUndoPluginKey,
  type ProsemirrorBinding,
} from 'y-prosemirror';
import * as Y from 'yjs';
import { browserWhenQuiet } from '../../documents/doc-manager';
import { hasHeldWrites, holdWrite, writeHeld } from '../../documents/held-writes';
import { onlyTextChanged } from '../schema';
import type { EditorExtension } from './extensions';
import { groupPart } from './group-part';
import { lateReadBlocks, readRestLater, storedPart, withLateReading, type ReadingBinding } from './late-read';
import { firstBlocks } from './progressive-mount';
import { relativeSelection as selectionInFragment, type Mapping } from './relative-selection';

const contentCheckKey = new PluginKey('contentCheck');

/**
 * Meta of a long paste's transaction: its write into the fragment waits until the page has drawn it and typing
 * pauses (at most `HELD_WRITE_MAX_MS`), so the editor is editable again without waiting for it.
 */
export const WRITE_AFTER_DRAWING = 'writeAfterDrawing';
const HELD_WRITE_MAX_MS = 1000;
// Typed keys are written after the frame that draws them, or after this long when no frame comes (a hidden page).
const TYPING_HOLD_MAX_MS = 50;

export function fromBinding(tr: Transaction): boolean {
  return Boolean(tr.getMeta(ySyncPluginKey)?.isChangeOrigin);
}

/** The undo manager of a fragment, tracking the binding's own changes only. */
export function createUndoManager(fragment: Y.XmlFragment): Y.UndoManager {
  return new Y.UndoManager(fragment, {
    trackedOrigins: new Set([ySyncPluginKey]),
    captureTransaction: (tr) => tr.meta.get('addToHistory') !== false,
  });
}

/** Refuses a change from the binding whose document the schema does not accept, and tells the host once. */
export function contentCheckPlugin(onContentError: () => void): Plugin {
  let failed = false;
  return new Plugin({
    key: contentCheckKey,
    filterTransaction(tr) {
      // Once refused, nothing changes the document: a local edit would write the stale view over the stored content.
      if (failed) return !tr.docChanged;
      if (!tr.docChanged || !fromBinding(tr)) return true;
      try {
        // Blocks read late are checked alone; the rest of the page was checked when it came.
        const late = lateReadBlocks(tr);
        if (late) late.forEach((node) => node.check());
        else tr.doc.check();
        return true;
      } catch {
        failed = true;
        onContentError();
        return false;
      }
    },
  });
}

/** What the binding keeps that writing a change needs. */
interface BindingParts {
  doc: Y.Doc;
  type: Y.XmlFragment;
  mapping: Map<Y.XmlFragment | Y.XmlElement | Y.XmlText, PMNode | PMNode[]>;
  prosemirrorView: EditorView | null;
  beforeTransactionSelection: RelativeSelection | null;
  beforeAllTransactions: () => void;
  mux: (inner: () => void, otherwise?: () => void) => void;
  _prosemirrorChanged(doc: PMNode): void;
}

type RelativeSelection = ReturnType<typeof getRelativeSelection>;

const relativeSelection = (binding: BindingParts, state: EditorState): RelativeSelection =>
  selectionInFragment(binding.type, binding.mapping as Mapping, state);

/**
 * The selection before an edit as positions in the fragment, kept by the undo history with a new step. Finding
 * them walks the page from its start, so it is done only when the write that follows starts a new step; read
 * after the document changed it would be wrong and stands for no selection.
 */
class SelectionBefore {
  private value: RelativeSelection | null = null;
  private expired = false;

  constructor(
    private readonly binding: BindingParts,
    private readonly state: EditorState,
  ) {}

  resolve(): RelativeSelection {
    if (!this.value) {
      this.value = this.expired
        ? { type: this.state.selection.toJSON().type, anchor: null, head: null }
        : relativeSelection(this.binding, this.state);
    }
    return this.value;
  }

  expire(): void {
    this.expired = true;
  }

  get type(): RelativeSelection['type'] {
    return this.resolve().type;
  }
  get anchor(): RelativeSelection['anchor'] {
    return this.resolve().anchor;
  }
  get head(): RelativeSelection['head'] {
    return this.resolve().head;
  }
}

/** Changes closer to the last one than this less than the undo manager's window surely join its step. */
const JOIN_MARGIN_MS = 100;

function joinsLastStep(undoManager: Y.UndoManager): boolean {
  const since = Date.now() - undoManager.lastChange;
  return undoManager.lastChange > 0 && since < undoManager.captureTimeout - JOIN_MARGIN_MS && undoManager.undoStack.length > 0;
}

/**
 * The binding keeps the selection as positions in the fragment around every transaction of the document, for
 * the one case that needs it: a change from elsewhere, after which the caret is put back there. Each of them
 * walked the page from its start, three times a keystroke. Here the binding's own writes compute none: the
 * selection after a write is found only if something reads it or another change starts before the writes end,
 * and the undo history's selection before an edit only when the edit starts a new undo step.
 */
function selectionOnDemand(binding: BindingParts, view: EditorView, undoManager: Y.UndoManager): {
  written(doc: PMNode): void;
  destroy(): void;
} {
  let value: RelativeSelection | null = null;
  let after: EditorState | null = null;
  let lastWritten: PMNode | null = null;
  const settle = (): void => {
    if (after) value = relativeSelection(binding, after);
    after = null;
  };
  Object.defineProperty(binding, 'beforeTransactionSelection', {
    configurable: true,
    get: () => {
      settle();
      return value;
    },
    set: (next: RelativeSelection | null) => {
      value = next;
      after = null;
    },
  });
  const beforeTransaction = (transaction: Y.Transaction): void => {
    settle();
    if (transaction.origin === ySyncPluginKey) {
      const before = yUndoPluginKey.getState(view.state)?.prevSel as unknown;
      if (!(before instanceof SelectionBefore)) return;
      // A held write sets its steps' selections itself: the view's state is ahead of the fragment.
      if (heldWriting.has(binding)) return before.expire();
      const recorded = ySyncPluginKey.getState(view.state)?.addToHistory !== false;
      if (recorded && view.state.doc !== lastWritten && !joinsLastStep(undoManager)) before.resolve();
      else before.expire();
      return;
    }
    if (value === null && binding.prosemirrorView) value = relativeSelection(binding, binding.prosemirrorView.state);
  };
  binding.doc.off('beforeAllTransactions', binding.beforeAllTransactions);
  binding.beforeAllTransactions = () => {};
  binding.doc.on('beforeTransaction', beforeTransaction);
  return {
    written(doc) {
      lastWritten = doc;
      value = null;
      after = view.state;
    },
    destroy: () => binding.doc.off('beforeTransaction', beforeTransaction),
  };
}

/** The editors open on each document. */
const editorsOf = new WeakMap<Y.Doc, number>();

/** Bindings making a held write now. */
const heldWriting = new WeakSet<BindingParts>();

/**
 * Runs a held write as the binding's own writes, so that it does not read them back into the view (and inside one,
 * at once), and marked as held, so that its undo steps' selections are left to it.
 */
function writeAsHeld(binding: BindingParts, run: () => void): void {
  const marked = (): void => {
    heldWriting.add(binding);
    try {
      run();
    } finally {
      heldWriting.delete(binding);
    }
  };
  binding.mux(marked, marked);
}

/**
 * The fragment's one block group when a write may be held back from it: the page is read whole (while it is still
 * being read the fragment holds more than the view) and no second editor shows it (it would write its own view
 * over what this one has not written yet).
 */
function holdableGroup(binding: BindingParts): Y.XmlElement | null {
  const group = binding.type.length === 1 ? binding.type.get(0) : null;
  if (!(group instanceof Y.XmlElement) || storedPart(binding as unknown as ReadingBinding, group) !== group) return null;
  return (editorsOf.get(binding.doc) ?? 0) === 1 ? group : null;
}

/** What holds each binding's typing back until its frame. */
const typingHolds = new WeakMap<BindingParts, TypingHold>();

/** The undo plugin's state with the selection before each transaction found only when it is needed. */
function withSelectionOnDemand(plugin: Plugin): Plugin {
  const field = plugin.spec.state!;
  const apply = field.apply;
  field.apply = (tr, value, oldState, state) => {
    const binding = ySyncPluginKey.getState(state)?.binding as BindingParts | undefined;
    if (!binding) return apply.call(plugin, tr, value, oldState, state);
    const undoManager = (value as { undoManager: Y.UndoManager }).undoManager;
    return {
      undoManager,
      prevSel: new SelectionBefore(binding, oldState),
      hasUndoOps: undoManager.undoStack.length > 0,
      hasRedoOps: undoManager.redoStack.length > 0,
    };
  };
  return plugin;
}

/** Where the last write into one block found that block's element, kept while the group stays as that write left it. */
interface WrittenBlock {
  group: PMNode | null;
  index: number;
  element: Y.XmlElement | null;
}

/** The run of top-level blocks an edit replaced: from `from`, `removed` blocks before it and `added` after. */
interface ChangedBlocks {
  from: number;
  removed: number;
  added: number;
}

/** The blocks that differ between two block groups. Blocks an edit did not touch keep their nodes, so identity is enough. */
function changedBlocks(before: PMNode, after: PMNode): ChangedBlocks {
  const shorter = Math.min(before.childCount, after.childCount);
  let from = 0;
  while (from < shorter && before.child(from) === after.child(from)) from++;
  let kept = 0;
  while (kept < shorter - from && before.child(before.childCount - 1 - kept) === after.child(after.childCount - 1 - kept)) kept++;
  return { from, removed: before.childCount - from - kept, added: after.childCount - from - kept };
}

/**
 * A block group that differs from `before` by text changed inside its top-level block `index` alone, as typing
 * leaves it: every other block keeps its node, so the two need not be compared block by block.
 */
interface TypedBlock {
  before: PMNode;
  after: PMNode;
  index: number;
}

const typedBlockKey = new PluginKey<TypedBlock | null>('typedBlock');
// What each binding wrote last: typing after the group it wrote is followed from that group.
const lastWrites = new WeakMap<BindingParts, WrittenBlock>();

/** The top-level block that holds every step of a change that only changed text, or null. */
function typedIndex(tr: Transaction): number | null {
  if (!onlyTextChanged(tr)) return null;
  let index: number | null = null;
  for (let at = 0; at < tr.steps.length; at++) {
    const { from, to } = tr.steps[at] as unknown as { from: number; to: number };
    const doc = tr.docs[at];
    // Resolved already when the change was found to be text alone, so these come from the cache.
    const $from = doc.resolve(from);
    const $to = to === from ? $from : doc.resolve(to);
    if ($from.depth < 2 || $to.depth < 2 || $from.index(1) !== $to.index(1) || (index !== null && index !== $from.index(1))) return null;
    index = $from.index(1);
  }
  return index;
}

/** Follows typing in one top-level block across transactions, from the group before the first of them. */
function typedBlockPlugin(): Plugin<TypedBlock | null> {
  return new Plugin<TypedBlock | null>({
    key: typedBlockKey,
    state: {
      init: () => null,
      apply: (tr, value, old) => {
        if (!tr.docChanged) return value;
        const index = tr.before.childCount === 1 ? typedIndex(tr) : null;
        if (index === null) return null;
        const binding = ySyncPluginKey.getState(old)?.binding as BindingParts | undefined;
        const written = binding !== undefined && lastWrites.get(binding)?.group === value?.after;
        const goesOn = value !== null && value.index === index && value.after === tr.before.child(0) && !written;
        const before = goesOn ? value.before : tr.before.child(0);
        return { before, after: tr.doc.child(0), index };
      },
    },
  });
}

/** `changedBlocks`, found without a walk when the edit is known to be typing in one block. */
function changedBlocksOf(binding: BindingParts, before: PMNode, after: PMNode): ChangedBlocks {
  const typed = binding.prosemirrorView ? typedBlockKey.getState(binding.prosemirrorView.state) : null;
  if (!typed || typed.before !== before || typed.after !== after) return changedBlocks(before, after);
  return before.child(typed.index) === after.child(typed.index)
    ? { from: after.childCount, removed: 0, added: 0 }
    : { from: typed.index, removed: 1, added: 1 };
}

const sameAttrs = (a: PMNode['attrs'], b: PMNode['attrs']): boolean =>
  a === b || (Object.keys(a).length === Object.keys(b).length && Object.keys(a).every((key) => a[key] === b[key]));

/**
 * Writes an edit of a few neighbouring top-level blocks into their elements alone, as the binding would after
 * matching every other block of the group with its element: that matching listed the group's elements and looked
 * each one up, tens of milliseconds a keystroke on a page of 40,000 blocks. It holds while the group's element is
 * mapped to the group last written or read: every change to the elements (another tab, undo, reading more)
 * replaces that mapping, so until then the elements stand for that group's blocks one for one. False, with
 * nothing written, when the group is not known so.
 */
function writeChangedBlocks(binding: BindingParts, group: Y.XmlElement, edited: PMNode, last: WrittenBlock): boolean {
  const synced = binding.mapping.get(group);
  if (synced === edited) return true;
  if (!synced || Array.isArray(synced) || synced.type !== edited.type || group.length < synced.childCount) return false;
  if (!sameAttrs(synced.attrs, edited.attrs)) return false;
  const { from, removed, added } = changedBlocksOf(binding, synced, edited);
  const known = last.group === synced;
  if (removed === 1 && added === 1) {
    // Typing stays in one block: its element is found once, by walking the group, and kept while the group holds.
    const element = (known && last.index === from && last.element) || group.get(from);
    const block = edited.child(from);
    if (!(element instanceof Y.XmlElement) || element.nodeName !== block.type.name || binding.mapping.get(element) !== synced.child(from)) {
      return false;
    }
    updateYFragment(binding.doc, element, block, binding as unknown as ProsemirrorBinding);
    last.index = from;
    last.element = element;
  } else if (removed > 0 || added > 0) {
    // Blocks split, joined, added or removed: the binding matches the changed run with its elements on its own.
    const part = groupPart(group, from, removed);
    const blocks: PMNode[] = [];
    for (let index = from; index < from + added; index++) blocks.push(edited.child(index));
    updateYFragment(binding.doc, part, edited.type.create(edited.attrs, Fragment.fromArray(blocks)), binding as unknown as ProsemirrorBinding);
    binding.mapping.delete(part);
    last.element = null;
  } else if (!known) {
    last.element = null;
  }
  binding.mapping.set(group, edited);
  last.group = edited;
  return true;
}

/**
 * The binding compares a changed child of the fragment with its element in full before it descends into it, and a
 * page's fragment has one child, the block group of every block: each keystroke walked the page up to the caret,
 * twice. When both sides hold that one group it is descended into at once, as the binding would after comparing;
 * the unchanged blocks inside it are then recognised by their mapping alone, and an edit of a few blocks is written
 * into their elements alone.
 */
function descendIntoSoleGroup(binding: BindingParts, written: (doc: PMNode) => void): (doc: PMNode) => void {
  const compareFirst = binding._prosemirrorChanged.bind(binding);
  const last: WrittenBlock = { group: null, index: -1, element: null };
  lastWrites.set(binding, last);
  const write = (doc: PMNode): void => {
    const children = binding.type.toArray();
    const group = children.length === 1 && doc.childCount === 1 ? children[0] : null;
    if (!(group instanceof Y.XmlElement) || group.nodeName !== doc.child(0).type.name || !binding.prosemirrorView) {
      compareFirst(doc);
      written(doc);
      return;
    }
    binding.doc.transact(() => {
      binding.mapping.set(binding.type, doc);
      // While a long page is still being read, the edited group stands for the group's first part only.
      if (!writeChangedBlocks(binding, group, doc.child(0), last)) {
        const part = storedPart(binding as unknown as ReadingBinding, group);
        updateYFragment(binding.doc, part, doc.child(0), binding as unknown as ProsemirrorBinding);
        if (part !== group) {
          binding.mapping.delete(part);
          binding.mapping.set(group, doc.child(0));
        }
      }
      written(doc);
    }, ySyncPluginKey);
  };
  binding._prosemirrorChanged = write;
  return write;
}

/** The long paste a view update brought, with the state before it. */
interface PasteToHold {
  before: EditorState;
}

const heldPasteKey = new PluginKey<PasteToHold | null>('heldPaste');

/**
 * A long paste's write into the fragment, held until the page has drawn it and typing pauses: writing 40,000 blocks
 * takes most of a second, and made in the paste's own task it kept the page from being editable that much longer.
 * Until then every write waits, and the held write makes them after the paste as their own undo step. Anything
 * that changes the document from elsewhere or stores it makes the held write first (`writeHeld`), and so do undo,
 * redo and closing the editor.
 */
function holdLongPastes(binding: BindingParts, view: EditorView, undoManager: Y.UndoManager, write: (doc: PMNode) => void): {
  writeNow(): void;
} {
  let held: { pasted: EditorState; selectionBefore: RelativeSelection; stop: () => void } | null = null;
  let lastPaste: PasteToHold | null = null;
  const writeNow = (): void => {
    if (!held) return;
    const { pasted, selectionBefore, stop } = held;
    held = null;
    stop();
    writeAsHeld(binding, () => {
      write(pasted.doc);
      setStepSelection(undoManager, binding, selectionBefore);
      // What was typed on top of the paste is an undo step of its own.
      undoManager.stopCapturing();
      if (view.state.doc !== pasted.doc) {
        const afterPaste = relativeSelection(binding, pasted);
        write(view.state.doc);
        setStepSelection(undoManager, binding, afterPaste);
      }
    });
  };
  binding._prosemirrorChanged = (doc) => {
    if (held) return;
    const paste = heldPasteKey.getState(view.state) ?? null;
    const isNew = paste !== null && paste !== lastPaste;
    lastPaste = paste;
    // Every other write (each keystroke) goes straight on.
    if (!isNew || doc.childCount !== 1) return write(doc);
    if (!holdableGroup(binding)) return write(doc);
    // The fragment still holds the document before the paste, so the selection before it is found now.
    const selectionBefore = relativeSelection(binding, paste.before);
    const release = holdWrite(binding.doc, writeNow);
    const cancelQuiet = browserWhenQuiet(writeNow);
    // Counted from the frame that draws the paste, as the pause is: the paste's own task takes seconds, and a
    // limit counted from its start would be due before the first key typed after it.
    let timer: ReturnType<typeof setTimeout> | null = null;
    const limit = (): void => void (timer = setTimeout(writeNow, HELD_WRITE_MAX_MS));
    const frame = typeof requestAnimationFrame === 'function' ? requestAnimationFrame(limit) : (limit(), null);
    held = {
      pasted: view.state,
      selectionBefore,
      stop: () => {
        release();
        cancelQuiet();
        if (frame !== null) cancelAnimationFrame(frame);
        if (timer !== null) clearTimeout(timer);
      },
    };
  };
  return { writeNow };
}

/** Holds a binding's typing back; `takes` answers whether the binding's write of the view's update waits with it. */
interface TypingHold {
  takes(state: EditorState): boolean;
  writeNow(): void;
}

// The view a key or input event went to, until the task that handles it ends: only what a person types is held.
let typingIn: EditorView | null = null;
function noteTypingTask(view: EditorView): false {
  if (typingIn !== view) {
    typingIn = view;
    setTimeout(() => typingIn === view && (typingIn = null), 0);
  }
  return false;
}

/** Notes the view that key and input events go to. */
function typingTaskPlugin(): Plugin {
  return new Plugin({
    props: {
      handleDOMEvents: { keydown: noteTypingTask, beforeinput: noteTypingTask, input: noteTypingTask, compositionend: noteTypingTask },
    },
  });
}

/**
 * Typing is written into the fragment after the frame that draws it: the write and everything that listens to the
 * document's changes (storing, other tabs, sync) came before the frame, on every keystroke. Keys typed before
 * that frame go in one write. Only typing in one block that the binding would write alone is held. Anything else
 * the view does next (another edit, an undo, the editor closing) writes the held keys first, as a step of their own
 * where the undo history starts one; so does anything that is about to change or store the document (`writeHeld`).
 */
function holdTyping(binding: BindingParts, view: EditorView, undoManager: Y.UndoManager, write: (doc: PMNode) => void): TypingHold {
  let held: TypingToWrite | null = null;

  /** The typing the view's `state` holds, if the binding would write it as that one block's change. */
  const holds = (state: EditorState): TypedBlock | null => {
    if (typingIn !== view || state.doc.childCount !== 1) return null;
    const sync = ySyncPluginKey.getState(state) as { addToHistory?: boolean; isChangeOrigin?: boolean; snapshot?: unknown; prevSnapshot?: unknown } | undefined;
    if (!sync || sync.addToHistory === false || sync.isChangeOrigin || sync.snapshot != null || sync.prevSnapshot != null) return null;
    const typed = typedBlockKey.getState(state);
    if (!typed || typed.after !== state.doc.child(0)) return null;
    const group = holdableGroup(binding);
    return group && binding.mapping.get(group) === typed.before ? typed : null;
  };

  const stopHolding = (): TypingToWrite | null => {
    const was = held;
    held = null;
    was?.stop();
    return was;
  };

  const writeNow = (): void => {
    const typing = stopHolding();
    if (!typing) return;
    writeAsHeld(binding, () => {
      const last = undoManager.undoStack[undoManager.undoStack.length - 1];
      try {
        write(typing.doc);
        // A new undo step keeps the selection from before the first of the keys.
        if (typing.before && undoManager.undoStack[undoManager.undoStack.length - 1] !== last) setStepSelection(undoManager, binding, typing.before);
      } catch (error) {
        // A read-only workspace refuses it, as it does a write made at once; the page goes on showing the keys.
        if (!refusedAsReadOnly(error)) throw error;
      }
    });
  };

  const hold = (state: EditorState, typed: TypedBlock): void => {
    // The fragment still holds the document before the first key, so the selection before it is read now if the
    // write will start an undo step.
    const prevSel = (yUndoPluginKey.getState(state) as { prevSel?: unknown } | undefined)?.prevSel;
    const before = prevSel instanceof SelectionBefore && !joinsLastStep(undoManager) ? prevSel.resolve() : null;
    const release = holdWrite(binding.doc, writeNow);
    let timer: ReturnType<typeof setTimeout> | null = setTimeout(writeNow, TYPING_HOLD_MAX_MS);
    const frame =
      typeof requestAnimationFrame === 'function'
        ? requestAnimationFrame(() => {
            if (timer !== null) clearTimeout(timer);
            timer = setTimeout(writeNow, 0);
          })
        : null;
    const typing: TypingToWrite = {
      doc: state.doc,
      base: typed.before,
      index: typed.index,
      element: null,
      selection: selectionInBlock(state),
      before,
      stop: () => {
        binding.doc.off('beforeTransaction', beforeOther);
        release();
        if (frame !== null) cancelAnimationFrame(frame);
        if (timer !== null) clearTimeout(timer);
      },
    };
    // Before a change that did not write the keys first, the block's element is found while the fragment still
    // stands as they were typed into it.
    const beforeOther = (transaction: Y.Transaction): void => {
      if (transaction.origin === ySyncPluginKey || typing.element) return;
      const group = binding.type.get(0);
      if (group instanceof Y.XmlElement) typing.element = group.get(typing.index) as Y.XmlElement;
    };
    binding.doc.on('beforeTransaction', beforeOther);
    held = typing;
  };

  const takes = (state: EditorState): boolean => {
    if (held && state.doc === held.doc) return true;
    const typed = holds(state);
    if (typed && held) {
      held.doc = state.doc;
      held.selection = selectionInBlock(state);
      return true;
    }
    if (typed) {
      hold(state, typed);
      return true;
    }
    if (!held) return false;
    if (!ySyncPluginKey.getState(state)?.isChangeOrigin) {
      writeNow();
      return false;
    }
    // The fragment changed under the held keys by a way that did not write them first, and the view now shows
    // it without them: writing them as they stand would put back what that change replaced, so they are typed
    // again into what it left, once the binding has finished reading it.
    const typing = stopHolding()!;
    queueMicrotask(() => {
      if (view.isDestroyed) return;
      const retyped = typedAgain(binding, view.state, typing);
      if (retyped) view.dispatch(retyped);
    });
    return false;
  };
  return { takes, writeNow };
}

/** Held keys: the view's document with them, and the block they were typed into as the fragment holds it. */
interface TypingToWrite {
  doc: PMNode;
  /** The block group the fragment holds, and the index in it of the block typed into. */
  base: PMNode;
  index: number;
  /** That block's element, found only when a change that did not write the keys first is about to come. */
  element: Y.XmlElement | null;
  /** The selection's anchor and head inside the block's content, or null when it is not in the block. */
  selection: { anchor: number; head: number } | null;
  /** The selection before the first of the keys, for the undo step their write may start. */
  before: RelativeSelection | null;
  stop(): void;
}

function selectionInBlock(state: EditorState): { anchor: number; head: number } | null {
  const { $anchor, $head } = state.selection;
  if ($head.depth < 3 || $anchor.depth < 3 || $anchor.index(1) !== $head.index(1)) return null;
  const start = $head.start(2);
  return { anchor: $anchor.pos - start, head: $head.pos - start };
}

/**
 * The held keys typed again into the block they went into, as the document now stands; null when that block is
 * gone or was changed too (the change that came then stands).
 */
function typedAgain(binding: BindingParts, state: EditorState, typing: TypingToWrite): Transaction | null {
  // With no change of the fragment on the way (the binding only read it again), the block is where it was.
  const sole = binding.type.length === 1 ? binding.type.get(0) : null;
  const element = typing.element ?? (sole instanceof Y.XmlElement ? (sole.get(typing.index) as Y.XmlElement | undefined) : undefined);
  const block = element && !(element as unknown as { _item: { deleted: boolean } | null })._item?.deleted ? binding.mapping.get(element) : undefined;
  const before = typing.base.child(typing.index);
  const after = typing.doc.child(0).child(typing.index);
  if (!block || Array.isArray(block) || !block.content.eq(before.content) || state.doc.childCount !== 1) return null;
  const group = state.doc.child(0);
  let pos = 1;
  let found = false;
  for (let index = 0; index < group.childCount && !found; index++) {
    if (group.child(index) === block) found = true;
    else pos += group.child(index).nodeSize;
  }
  const start = before.content.findDiffStart(after.content);
  const end = before.content.findDiffEnd(after.content);
  if (!found || start === null || !end) return null;
  // A run of the same letter matches from both ends: the end is put back to where the change starts.
  let { a, b } = end;
  if (a < start) {
    b += start - a;
    a = start;
  }
  const contentStart = pos + 1;
  const tr = state.tr.replace(contentStart + start, contentStart + a, after.slice(start, b));
  const selection = typing.selection;
  if (selection && contentStart + Math.max(selection.anchor, selection.head) <= tr.doc.content.size) {
    tr.setSelection(TextSelection.create(tr.doc, contentStart + selection.anchor, contentStart + selection.head));
  }
  return tr;
}

/** The selection kept with the undo step just written, in place of the one the undo plugin took. */
function setStepSelection(undoManager: Y.UndoManager, binding: BindingParts, selection: RelativeSelection): void {
  const step = undoManager.undoStack[undoManager.undoStack.length - 1];
  if (step) step.meta.set(binding, selection);
}

/** Marks the state after a transaction with `WRITE_AFTER_DRAWING` until the next change of another kind. */
function heldPastePlugin(): Plugin<PasteToHold | null> {
  return new Plugin<PasteToHold | null>({
    key: heldPasteKey,
    state: {
      init: () => null,
      apply: (tr, value, oldState) => {
        if (tr.getMeta(WRITE_AFTER_DRAWING)) return { before: oldState };
        // The plugins' own steps after the paste belong to it.
        if (tr.getMeta('appendedTransaction')) return value;
        return tr.docChanged ? null : value;
      },
    },
  });
}

function bindingWriter(undoManager: Y.UndoManager): Plugin {
  return new Plugin({
    view(view) {
      const binding = ySyncPluginKey.getState(view.state)?.binding as BindingParts | undefined;
      if (!binding) return {};
      const selection = selectionOnDemand(binding, view, undoManager);
      const write = descendIntoSoleGroup(binding, selection.written);
      const holding = holdLongPastes(binding, view, undoManager, write);
      const typing = holdTyping(binding, view, undoManager, write);
      typingHolds.set(binding, typing);
      editorsOf.set(binding.doc, (editorsOf.get(binding.doc) ?? 0) + 1);
      const reading = readRestLater(binding as unknown as ReadingBinding, view);
      return {
        destroy: () => {
          // Destroyed before the binding itself: what it holds is still written.
          typing.writeNow();
          holding.writeNow();
          editorsOf.set(binding.doc, (editorsOf.get(binding.doc) ?? 1) - 1);
          reading.destroy();
          selection.destroy();
        },
      };
    },
  });
}

/** `plugin` with its view's `update` replaced by what `wrap` makes of it. */
function withViewUpdate(
  plugin: Plugin,
  wrap: (update: (view: EditorView, prevState: EditorState) => void, view: EditorView) => (view: EditorView, prevState: EditorState) => void,
): Plugin {
  const makeView = plugin.spec.view;
  if (!makeView) return plugin;
  plugin.spec.view = (view) => {
    const inner = makeView(view);
    const update = inner.update?.bind(inner);
    return update ? { ...inner, update: wrap(update, view) } : inner;
  };
  return plugin;
}

/** The binding's write of a view update waits while typing is held (`holdTyping`). */
const withHeldTyping = (plugin: Plugin): Plugin =>
  withViewUpdate(plugin, (update, view) => {
    // The binding writes nothing until it has seen the page differ from an empty one, and then every change: it
    // sees that before any typing is held.
    let seen = false;
    return (...args) => {
      const binding = ySyncPluginKey.getState(view.state)?.binding as BindingParts | undefined;
      if (seen && binding && typingHolds.get(binding)?.takes(view.state)) return;
      update(...args);
      seen ||= view.state.doc.content.findDiffStart(view.state.doc.type.createAndFill()!.content) !== null;
    };
  });

const refusedAsReadOnly = (error: unknown): boolean => error instanceof Error && error.name === 'ReadOnlyWorkspaceError';

/**
 * The binding writes the view's document into its fragment on every view update. A read-only workspace refuses
 * those writes; the editor goes on showing the page and nothing of it is stored.
 */
const withReadOnlyFragment = (plugin: Plugin): Plugin =>
  withViewUpdate(plugin, (update) => (...args) => {
    try {
      update(...args);
    } catch (error) {
      if (!refusedAsReadOnly(error)) throw error;
    }
  });

/** The document the editor in `state` is bound to. */
export const boundDoc = (state: EditorState): Y.Doc | undefined => (ySyncPluginKey.getState(state)?.binding as BindingParts | undefined)?.doc;

// A held write goes first, so that the undo history holds it.
export const undo = (state: EditorState, dispatch?: (tr: Transaction) => void): boolean => {
  const doc = boundDoc(state);
  if (!dispatch) return (doc !== undefined && hasHeldWrites(doc)) || undoCommand(state);
  if (doc) writeHeld(doc);
  return undoCommand(state, dispatch);
};
export const redo = (state: EditorState, dispatch?: (tr: Transaction) => void): boolean => {
  const doc = boundDoc(state);
  if (dispatch && doc) writeHeld(doc);
  return redoCommand(state, dispatch);
};

const undoManagers = new WeakMap<Y.XmlFragment, Y.UndoManager>();

/** The undo manager an editor bound to this fragment uses; one per editor lifetime. */
export function undoManagerOf(fragment: Y.XmlFragment): Y.UndoManager | undefined {
  return undoManagers.get(fragment);
}

export const collaboration: EditorExtension = {
  name: 'collaboration',
  priority: 1000,
  plugins(context, _schema: Schema) {
    if (!context.fragment) return [];
    const undoManager = createUndoManager(context.fragment);
    undoManagers.set(context.fragment, undoManager);
    return [
      contentCheckPlugin(() => context.onContentError?.()),
      typingTaskPlugin(),
      withLateReading(withReadOnlyFragment(withHeldTyping(ySyncPlugin(context.fragment))), () =>
        firstBlocks(typeof window !== 'undefined' ? window.innerHeight : 800),
      ),
      bindingWriter(undoManager),
      heldPastePlugin(),
      typedBlockPlugin(),
      withSelectionOnDemand(yUndoPlugin({ undoManager })),
    ];
  },
};
