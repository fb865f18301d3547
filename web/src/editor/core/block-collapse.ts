// `blockCollapse`: headings and blocks with children fold on this device only. A collapsed heading hides the
// blocks after it in its group up to the next heading of the same or a higher level; a collapsed block hides its
// children. The collapsed ids live in browser storage under "qb.collapsed." + the page key, never in the document,
// so collapsing is no undo step and no remote change is ever rewritten by it.
//
// The hiding marks are drawn by `blockCollapse`; the buttons and counts by `collapseButtons`, only in containers
// drawn for editing: placeholders of a long page show none, and every block holding one makes each keystroke's
// decoration lookups dearer.

import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, Selection, type EditorState, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';
import { COLLAPSED_PREFIX } from '../../model/names/storage-keys';
import type { KeyValueStorage } from './editor-context';
import type { EditorExtension } from './extensions';
import { lateReadBlocks } from './late-read';
import { drawnGeneration, inDrawnContainers } from './progressive-mount';
import { onlyTextChanged } from '../schema';

export const collapseKey = new PluginKey<CollapseState>('blockCollapse');

export interface CollapseState {
  collapsed: ReadonlySet<string>;
  /**
   * The marks of the containers hidden at the top of a hidden run (their children are hidden with them). What is
   * hidden is read back from them, so that typing only maps the marks.
   */
  decorations: DecorationSet;
  /** The buttons and hidden counts of every foldable block. */
  widgets: DecorationSet;
  /** Changes when the folding is worked out afresh, not when it only moves along with typing. */
  generation: number;
}

export function hiddenText(count: number): string {
  return count + (count === 1 ? ' block hidden' : ' blocks hidden');
}

export function buttonLabel(collapsed: boolean, count: number): string {
  return collapsed ? 'Expand, ' + hiddenText(count) : 'Collapse';
}

export function readCollapsed(storage: KeyValueStorage, pageKey: string): Set<string> {
  try {
    const value = JSON.parse(storage.getItem(COLLAPSED_PREFIX + pageKey) ?? '[]') as unknown;
    return new Set(Array.isArray(value) ? value.filter((id): id is string => typeof id === 'string') : []);
  } catch {
    return new Set();
  }
}

function writeCollapsed(storage: KeyValueStorage, pageKey: string, collapsed: ReadonlySet<string>): void {
  try {
    if (collapsed.size === 0) storage.removeItem(COLLAPSED_PREFIX + pageKey);
    else storage.setItem(COLLAPSED_PREFIX + pageKey, JSON.stringify([...collapsed]));
  } catch {
    // a full or refused storage keeps the state for this session
  }
}

const isHeading = (block: PMNode): boolean => block.type.name === 'heading';
const levelOf = (block: PMNode): number => Number(block.attrs.level) || 1;

interface Foldable {
  id: string;
  pos: number;
  blockEnd: number;
  heading: boolean;
  count: number;
}

function countContainers(node: PMNode): number {
  let count = 0;
  node.descendants((child) => {
    if (child.type.name === 'blockContainer') count++;
    return child.type.name === 'blockContainer' || child.type.name === 'blockGroup';
  });
  return count;
}

/** The hidden containers and the foldable blocks of these groups, each given with its position. */
function walk(groups: readonly (readonly [PMNode, number])[], collapsed: ReadonlySet<string>) {
  const hidden = new Map<number, PMNode>();
  const owner = new Map<number, number>();
  const foldables: Foldable[] = [];

  const walkGroup = (group: PMNode, groupPos: number, hiddenBy: number | null): void => {
    let pos = groupPos + 1;
    // The open collapsed heading of this group: its level and the end of its text.
    let fold: { level: number; blockEnd: number; foldable: Foldable } | null = null;
    group.forEach((container) => {
      const block = container.child(0);
      const blockEnd = pos + 1 + block.nodeSize - 1;
      if (fold && isHeading(block) && levelOf(block) <= fold.level) fold = null;
      let by = hiddenBy;
      if (fold && by === null) {
        by = fold.blockEnd;
        hidden.set(pos, container);
        owner.set(pos, by);
        fold.foldable.count += 1 + countContainers(container);
      }
      const id = typeof container.attrs.id === 'string' ? container.attrs.id : null;
      const children = container.childCount > 1 ? container.child(1) : null;
      if (id && (isHeading(block) || children) && !block.type.name.startsWith('column')) {
        const foldable: Foldable = { id, pos, blockEnd, heading: isHeading(block), count: 0 };
        foldables.push(foldable);
        if (collapsed.has(id) && by === null) {
          if (children) foldable.count += countContainers(children);
          if (isHeading(block)) fold = { level: levelOf(block), blockEnd, foldable };
        }
      }
      if (children) {
        const childHiddenBy = by ?? (id && collapsed.has(id) ? blockEnd : null);
        const childGroupPos = pos + 1 + block.nodeSize;
        if (childHiddenBy !== null && by === null) {
          // Every child container of a collapsed block is hidden.
          let childPos = childGroupPos + 1;
          children.forEach((child) => {
            hidden.set(childPos, child);
            owner.set(childPos, childHiddenBy);
            childPos += child.nodeSize;
          });
        }
        walkGroup(children, childGroupPos, childHiddenBy);
      }
      pos += container.nodeSize;
    });
  };
  for (const [group, pos] of groups) walkGroup(group, pos, null);
  return { hidden, owner, foldables };
}

let generations = 0;

function groupsOf(doc: PMNode): [PMNode, number][] {
  const groups: [PMNode, number][] = [];
  doc.forEach((group, pos) => groups.push([group, pos]));
  return groups;
}

/**
 * Works the folding out afresh. With `before`, the buttons of the same page folded otherwise: only those whose
 * state or count changed are made again, since building a set of a page's buttons costs (buttons) × (blocks).
 */
function compute(doc: PMNode, collapsed: ReadonlySet<string>, before?: DecorationSet): Omit<CollapseState, 'collapsed'> {
  const { hidden, foldables } = walk(groupsOf(doc), collapsed);
  const decos: Decoration[] = [];
  for (const [hiddenPos, container] of hidden) decos.push(hidingMark(hiddenPos, container.child(0)));
  const widgets = widgetsOf(foldables, collapsed);
  return {
    decorations: DecorationSet.create(doc, decos),
    widgets: before ? changedWidgets(doc, before, widgets) : DecorationSet.create(doc, widgets),
    generation: ++generations,
  };
}

/** `before` turned into the set of `widgets` by taking out and putting in only the widgets that differ. */
function changedWidgets(doc: PMNode, before: DecorationSet, widgets: readonly Decoration[]): DecorationSet {
  const keyOf = (widget: Decoration) => `${widget.from} ${widget.spec.key as string}`;
  const wanted = new Set(widgets.map(keyOf));
  const old = before.find();
  const had = new Set(old.map(keyOf));
  const gone = old.filter((widget) => !wanted.has(keyOf(widget)));
  const added = widgets.filter((widget) => !had.has(keyOf(widget)));
  if (gone.length + added.length >= widgets.length / 2) return DecorationSet.create(doc, [...widgets]);
  return before.remove(gone).add(doc, added);
}

/**
 * The mark that hides the container at `pos`. It stands on the container's first block, and the style (or the
 * placeholder standing for the container) hides the container: the view looks up the decorations of every block of
 * a group on each update and scans the marks held by the group itself each time, while marks one level down are
 * found by a search.
 */
function hidingMark(pos: number, block: PMNode): Decoration {
  return Decoration.node(pos + 1, pos + 1 + block.nodeSize, { class: 'block-hidden' }, { containerClass: 'block-hidden' });
}

function widgetsOf(foldables: readonly Foldable[], collapsed: ReadonlySet<string>): Decoration[] {
  const widgets: Decoration[] = [];
  for (const foldable of foldables) {
    const isCollapsed = collapsed.has(foldable.id);
    widgets.push(
      Decoration.widget(foldable.pos + 1, (view) => collapseButton(view, foldable.id, isCollapsed, foldable.count), {
        key: `fold:${foldable.id}:${isCollapsed ? foldable.count : 'open'}`,
        side: -1,
        ignoreSelection: true,
        stopEvent: () => true,
      }),
    );
    if (isCollapsed && foldable.heading) {
      widgets.push(
        Decoration.widget(foldable.blockEnd, () => hiddenCount(foldable.count), {
          key: `count:${foldable.id}:${foldable.count}`,
          side: 1,
          ignoreSelection: true,
        }),
      );
    }
  }
  return widgets;
}

function collapseButton(view: EditorView, id: string, collapsed: boolean, count: number): HTMLElement {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'collapse-button';
  button.contentEditable = 'false';
  button.dataset.blockId = id;
  button.setAttribute('aria-expanded', String(!collapsed));
  button.setAttribute('aria-label', buttonLabel(collapsed, count));
  button.title = buttonLabel(collapsed, count);
  button.textContent = collapsed ? '▸' : '▾';
  button.addEventListener('mousedown', (event) => {
    event.preventDefault();
    event.stopPropagation();
    toggleCollapsed(view, id);
  });
  return button;
}

function hiddenCount(count: number): HTMLElement {
  const span = document.createElement('span');
  span.className = 'collapse-count';
  span.contentEditable = 'false';
  span.textContent = hiddenText(count);
  return span;
}

export function toggleCollapsed(view: { state: EditorState; dispatch(tr: Transaction): void }, id: string): void {
  view.dispatch(collapseTransaction(view.state, id));
}

export function collapseTransaction(state: EditorState, id: string, collapsed?: boolean): Transaction {
  const current = collapseKey.getState(state)?.collapsed ?? new Set<string>();
  const next = collapsed ?? !current.has(id);
  return state.tr.setMeta('collapse', { id, collapsed: next }).setMeta('addToHistory', false);
}

export function collapsedState(state: EditorState): CollapseState | undefined {
  return collapseKey.getState(state);
}

const hiddenOfMarks = new WeakMap<DecorationSet, ReadonlySet<number>>();

/** Positions of the containers hidden at the top of a hidden run. */
export function hiddenContainers(state: EditorState): ReadonlySet<number> {
  const marks = collapseKey.getState(state)?.decorations;
  if (!marks) return new Set();
  let hidden = hiddenOfMarks.get(marks);
  if (!hidden) {
    hidden = new Set(marks.find().map((mark) => mark.from - 1));
    hiddenOfMarks.set(marks, hidden);
  }
  return hidden;
}

function hidesContainerAt(marks: DecorationSet, pos: number): boolean {
  return marks.find(pos + 1, pos + 1).some((mark) => mark.from === pos + 1);
}

export function blockCollapsePlugin(storage: KeyValueStorage, pageKey: string): Plugin<CollapseState> {
  return new Plugin<CollapseState>({
    key: collapseKey,
    state: {
      init: (_config, state) => {
        const collapsed = readCollapsed(storage, pageKey);
        return { collapsed, ...compute(state.doc, collapsed) };
      },
      apply: (tr, value, _old, state) => {
        const change = tr.getMeta('collapse') as { id: string; collapsed: boolean } | undefined;
        if (!change && !tr.docChanged) return value;
        // Typing leaves the tree as it was: what is hidden and which blocks fold only move along. Worked out
        // afresh, a page half folded would rebuild thousands of marks on every key.
        if (!change && onlyTextChanged(tr)) {
          return { ...value, decorations: value.decorations.map(tr.mapping, tr.doc), widgets: value.widgets.map(tr.mapping, tr.doc) };
        }
        // Blocks of a long page read late come after all others; with nothing folded only their buttons are new.
        const late = lateReadBlocks(tr);
        if (!change && late && value.collapsed.size === 0 && state.doc.childCount === 1) {
          const part = state.doc.child(0).type.create(null, late);
          const { foldables } = walk([[part, state.doc.child(0).content.size - part.content.size]], value.collapsed);
          return { ...value, widgets: value.widgets.map(tr.mapping, tr.doc).add(tr.doc, widgetsOf(foldables, value.collapsed)) };
        }
        let collapsed = value.collapsed;
        if (change) {
          const next = new Set(collapsed);
          if (change.collapsed) next.add(change.id);
          else next.delete(change.id);
          collapsed = next;
          writeCollapsed(storage, pageKey, collapsed);
        }
        // Folded or unfolded with the page as it was, most buttons stay.
        return { collapsed, ...compute(state.doc, collapsed, tr.docChanged ? undefined : value.widgets) };
      },
    },
    props: { decorations: (state) => collapseKey.getState(state)?.decorations },
    // A caret left inside hidden content moves to the end of the text of the block that hides it.
    appendTransaction(_transactions, _old, state) {
      const value = collapseKey.getState(state);
      if (!value || value.decorations === DecorationSet.empty) return null;
      const $head = state.selection.$head;
      for (let depth = $head.depth; depth > 0; depth--) {
        if ($head.node(depth).type.name !== 'blockContainer' || !hidesContainerAt(value.decorations, $head.before(depth))) continue;
        // Rare (a caret set into hidden content), so the folding block is found by walking the page again.
        const end = walk(groupsOf(state.doc), value.collapsed).owner.get($head.before(depth));
        if (end !== undefined) return state.tr.setSelection(Selection.near(state.doc.resolve(end), -1)).setMeta('addToHistory', false);
      }
      return null;
    },
  });
}

interface ButtonsState {
  decorations: DecorationSet;
  /** Only mapped through the last change (see `drawnDecorations`). */
  moved?: boolean;
  /** The progressive mount's drawn containers and the folding the buttons were made for. */
  drawn: number;
  folding: number | null;
}

/** The widgets that stand in containers drawn for editing; with `before`, made from those of the same page. */
function drawnWidgets(state: EditorState, collapse: CollapseState | undefined, before?: DecorationSet): ButtonsState {
  const drawn = drawnGeneration(state);
  if (!collapse) return { decorations: DecorationSet.empty, drawn, folding: null };
  const kept = inDrawnContainers(state, collapse.widgets.find(), (widget) => widget.from);
  return { decorations: before ? changedWidgets(state.doc, before, kept) : DecorationSet.create(state.doc, kept), drawn, folding: collapse.generation };
}

/** The collapse buttons drawn for editing (drawn by `drawnDecorations`). */
export const buttonsKey = new PluginKey<ButtonsState>('collapseButtons');

/** Draws the collapse buttons; stands after the progressive mount so that it sees which containers are drawn. */
export function collapseButtonsPlugin(): Plugin<ButtonsState> {
  return new Plugin<ButtonsState>({
    key: buttonsKey,
    state: {
      init: (_config, state) => drawnWidgets(state, collapseKey.getState(state)),
      apply: (tr, value, _old, state) => {
        const collapse = collapseKey.getState(state);
        // Folding worked out afresh or other containers drawn: taken again from the folding.
        if ((collapse?.generation ?? null) !== value.folding || drawnGeneration(state) !== value.drawn) {
          return drawnWidgets(state, collapse, tr.docChanged ? undefined : value.decorations);
        }
        return tr.docChanged ? { ...value, decorations: value.decorations.map(tr.mapping, tr.doc), moved: true } : value;
      },
    },
    // Drawn by `drawnDecorations`, with the list numbers and the code highlighting.
  });
}

export const collapseButtons: EditorExtension = { name: 'collapseButtons', plugins: () => [collapseButtonsPlugin()] };
