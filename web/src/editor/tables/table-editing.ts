// `tableEditing`: the table module's cell selections and repair, column widths by dragging, the table keys, and
// the drawing of cell colours, the caret's cell and the outline of a cell selection. Every command is its own
// undo step, and a refusal is told through the host's notice.

import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';
import { keymap } from '@tiptap/pm/keymap';
import { CellSelection, TableMap, TableView, cellAround, columnResizing, tableEditing as moduleTableEditing } from '@tiptap/pm/tables';
import { selectedBlockIds } from '../core/block-selection';
import type { EditorContext } from '../core/editor-context';
import type { EditorExtension } from '../core/extensions';
import { onlyTextChanged } from '../schema';
import { hasTable, pageTablesKey, readColors, selectionRect } from './grid';
import { tableKeys } from './keys';
import { tableRunner, type TableRunner } from './runner';
import { TableGrips } from './table-grips';
import './tables.css';

export const RESIZE_HANDLE_WIDTH = 5;
export const LEAST_COLUMN_WIDTH = 40;
export const UNSIZED_COLUMN_WIDTH = 120;

/** The table node view: the module's colgroup for widths, on the block's own element. */
class PageTableView extends TableView {
  constructor(node: PMNode, cellMinWidth: number) {
    super(node, cellMinWidth);
    this.dom.setAttribute('data-content-type', 'table');
    this.dom.classList.add('table-scroll');
  }
}

// ---- drawing

const tableRunnerKey = new PluginKey<TableRunner>('tableRunner');

/** The runner of the editor's table commands, for the grips, bars and menus. */
export function tableRunnerOf(state: EditorState): TableRunner | undefined {
  return tableRunnerKey.getState(state);
}

function cellDecorations(state: EditorState): DecorationSet {
  const decos: Decoration[] = [];
  const caretCell = state.selection instanceof CellSelection ? null : cellAround(state.selection.$head);
  const rect = state.selection instanceof CellSelection ? selectionRect(state.selection) : null;
  state.doc.descendants((node, pos) => {
    if (node.type.spec.tableRole !== 'table') return true;
    const map = TableMap.get(node);
    const colors = readColors(node);
    let rowPos = pos + 1;
    node.forEach((row, _offset, r) => {
      let cellPos = rowPos + 1;
      row.forEach((cell) => {
        const box = map.findCell(cellPos - pos - 1);
        const column = colors[box.left];
        const text = cell.attrs.textColor ?? row.attrs.textColor ?? column?.text ?? null;
        const background = cell.attrs.backgroundColor ?? row.attrs.backgroundColor ?? column?.background ?? null;
        const attrs: Record<string, string> = {};
        const classes: string[] = [];
        if (text) attrs['data-shown-text'] = text;
        if (background) attrs['data-shown-background'] = background;
        if (caretCell?.pos === cellPos) classes.push('caret-cell');
        if (rect && rect.pos === pos && box.left >= rect.left && box.right <= rect.right && box.top >= rect.top && box.bottom <= rect.bottom) {
          if (box.top === rect.top) classes.push('selection-top');
          if (box.bottom === rect.bottom) classes.push('selection-bottom');
          if (box.left === rect.left) classes.push('selection-left');
          if (box.right === rect.right) classes.push('selection-right');
        }
        if (node.attrs.headerRow && box.top === 0) attrs['data-header'] = 'column';
        else if (node.attrs.headerColumn && box.left === 0) attrs['data-header'] = 'row';
        if (classes.length > 0) attrs.class = classes.join(' ');
        if (Object.keys(attrs).length > 0) decos.push(Decoration.node(cellPos, cellPos + cell.nodeSize, attrs));
        cellPos += cell.nodeSize;
      });
      // A short row is padded on screen so that the table stays rectangular.
      const missing = (map.problems ?? []).reduce((sum, problem) => (problem.type === 'missing' && problem.row === r ? sum + problem.n : sum), 0);
      for (let i = 0; i < missing; i++) {
        decos.push(Decoration.widget(cellPos, placeholderCell, { side: 1, key: `pad-${r}-${i}` }));
      }
      rowPos += row.nodeSize;
    });
    return false;
  });
  return DecorationSet.create(state.doc, decos);
}

function placeholderCell(): HTMLElement {
  const placeholder = document.createElement('td');
  placeholder.className = 'placeholder-cell';
  placeholder.contentEditable = 'false';
  return placeholder;
}

function tableDrawing(): Plugin<boolean> {
  return new Plugin<boolean>({
    key: pageTablesKey,
    // Whether the page holds a table. Asked of the whole page on each change but typing, which adds none.
    state: {
      init: (_config, state) => hasTable(state.doc),
      apply: (tr, holds, _old, state) => (!tr.docChanged || onlyTextChanged(tr) ? holds : hasTable(state.doc)),
    },
    props: {
      decorations: (state) => (pageTablesKey.getState(state) ? cellDecorations(state) : null),
    },
  });
}

/** The module's cell selections and repair; its keys stand aside while blocks are selected as objects. */
function cellSelections(): Plugin {
  // A table block stays selectable as an object (Backspace after it selects it).
  const base = moduleTableEditing({ allowTableNodeSelection: true });
  const handleKeyDown = base.props.handleKeyDown!;
  const repair = base.spec.appendTransaction!;
  return new Plugin({
    ...base.spec,
    // Typing leaves every table's shape as it was, and a caret is no selection to fit to cells.
    appendTransaction(transactions, oldState, state) {
      const typed = state.selection instanceof TextSelection && state.selection.empty && transactions.every((tr) => !tr.docChanged || onlyTextChanged(tr));
      return typed ? null : repair.call(this, transactions, oldState, state);
    },
    props: {
      ...base.spec.props,
      handleKeyDown(view: EditorView, event: KeyboardEvent) {
        if (!view.editable || selectedBlockIds(view.state)) return false;
        return handleKeyDown.call(this, view, event) ?? false;
      },
    },
  });
}

export function tableEditingPlugins(context: Pick<EditorContext, 'fragment' | 'callbacks'>): Plugin[] {
  const runner = tableRunner(context);
  const keys = tableKeys(runner.notice);
  // Keys that change the document are steps of their own too.
  const stepped = Object.fromEntries(
    Object.entries(keys).map(([key, command]) => [
      key,
      (state: EditorState, dispatch?: (tr: Transaction) => void, view?: EditorView) =>
        command(
          state,
          dispatch &&
            ((tr: Transaction) => {
              if (tr.docChanged) runner.boundary();
              dispatch(tr);
              if (tr.docChanged) runner.boundary();
            }),
          view,
        ),
    ]),
  );
  return [
    columnResizing({
      handleWidth: RESIZE_HANDLE_WIDTH,
      cellMinWidth: LEAST_COLUMN_WIDTH,
      defaultCellMinWidth: UNSIZED_COLUMN_WIDTH,
      lastColumnResizable: true,
      View: PageTableView as unknown as typeof TableView,
    }),
    keymap(stepped),
    new Plugin<TableRunner>({
      key: tableRunnerKey,
      state: { init: () => runner, apply: (_tr, value) => value },
      view: (view) => new TableGrips(view, runner),
    }),
    cellSelections(),
    tableDrawing(),
  ];
}

export const tableEditing: EditorExtension = {
  name: 'tableEditing',
  priority: 600,
  plugins: (context) => tableEditingPlugins(context),
};
