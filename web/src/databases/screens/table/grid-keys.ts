// The table's keys as one pure function over the grid state: which cell is active, whether its editor is open,
// which rows are selected. The grid calls it only while it has the focus, no editor is open and nothing is being
// composed; what the key asks of the screen (undo, copy, a toggle…) comes back as an effect.
import { READ_ONLY_TYPES, type PropertyType } from '../../layout';

export interface CellRef {
  rowId: string;
  propId: string;
}

export interface GridState {
  active: CellRef | null;
  /** The active cell's editor, with the text that opened it ('' when opened without typing). */
  editing: { initial: string } | null;
  selected: ReadonlySet<string>;
}

export interface GridColumn {
  id: string;
  type: PropertyType;
}

export interface GridShape {
  /** Row ids in navigation order, each once. */
  rows: readonly string[];
  /** Visible columns, the title first. */
  columns: readonly GridColumn[];
  readOnly: boolean;
}

export interface GridKey {
  key: string;
  ctrlKey?: boolean;
  metaKey?: boolean;
  altKey?: boolean;
  shiftKey?: boolean;
}

export type GridEffect =
  | { kind: 'undo' }
  | { kind: 'redo' }
  | { kind: 'copy'; cell: CellRef }
  | { kind: 'paste'; cell: CellRef }
  | { kind: 'toggle'; cell: CellRef }
  | { kind: 'clear'; cell: CellRef }
  | { kind: 'open-row'; rowId: string };

export interface GridKeyResult {
  state: GridState;
  effect?: GridEffect;
  /** Whether the key was the grid's (its default action is then prevented). */
  handled: boolean;
}

export const emptyGridState = (): GridState => ({ active: null, editing: null, selected: new Set() });

/** A column is writable when the database is and the property is not computed. */
export function isWritableColumn(column: GridColumn, readOnly: boolean): boolean {
  return !readOnly && !READ_ONLY_TYPES.has(column.type);
}

const ARROWS: Record<string, [number, number]> = {
  ArrowUp: [-1, 0],
  ArrowDown: [1, 0],
  ArrowLeft: [0, -1],
  ArrowRight: [0, 1],
};

const clamp = (value: number, max: number) => Math.min(Math.max(value, 0), max);

function isPrintable(key: GridKey): boolean {
  return [...key.key].length === 1 && !key.ctrlKey && !key.metaKey && !key.altKey;
}

export function gridKey(state: GridState, key: GridKey, grid: GridShape): GridKeyResult {
  const done = (next: Partial<GridState>, effect?: GridEffect): GridKeyResult => ({
    state: { ...state, ...next },
    effect,
    handled: true,
  });
  const ignored: GridKeyResult = { state, handled: false };
  const modifier = (key.ctrlKey || key.metaKey) && !key.altKey;
  const place = locate(state.active, grid);
  const column = place ? grid.columns[place.col] : undefined;
  const writable = column !== undefined && isWritableColumn(column, grid.readOnly);

  if (modifier) {
    const letter = key.key.toLowerCase();
    if (letter === 'z' && !grid.readOnly) return done({}, { kind: key.shiftKey ? 'redo' : 'undo' });
    if (letter === 'y' && !grid.readOnly) return done({}, { kind: 'redo' });
    if (letter === 'c' && state.active) return done({}, { kind: 'copy', cell: state.active });
    if (letter === 'v' && state.active && writable) return done({}, { kind: 'paste', cell: state.active });
    return ignored;
  }
  if (key.key === 'Escape') return state.selected.size > 0 ? done({ selected: new Set() }) : ignored;
  if (key.ctrlKey || key.metaKey || key.altKey) return ignored;

  if (!place || !state.active || !column) {
    if ((key.key in ARROWS || key.key === 'Enter') && grid.rows.length > 0 && grid.columns.length > 0) {
      return done({ active: { rowId: grid.rows[0], propId: grid.columns[0].id }, editing: null });
    }
    return ignored;
  }
  const cell = state.active;
  const at = (row: number, col: number): Partial<GridState> => ({
    active: { rowId: grid.rows[row], propId: grid.columns[col].id },
    editing: null,
  });

  const arrow = ARROWS[key.key];
  if (arrow) {
    return done(at(clamp(place.row + arrow[0], grid.rows.length - 1), clamp(place.col + arrow[1], grid.columns.length - 1)));
  }
  if (key.key === 'Tab') {
    const last = grid.columns.length - 1;
    let { row, col } = place;
    if (key.shiftKey) {
      if (col > 0) col -= 1;
      else if (row > 0) [row, col] = [row - 1, last];
    } else if (col < last) col += 1;
    else if (row < grid.rows.length - 1) [row, col] = [row + 1, 0];
    return done(at(row, col));
  }
  if (key.key === 'Enter') {
    if (column.type === 'checkbox') return writable ? done({}, { kind: 'toggle', cell }) : ignored;
    return writable ? done({ editing: { initial: '' } }) : ignored;
  }
  if (key.key === ' ') {
    if (column.type === 'title') return done({}, { kind: 'open-row', rowId: cell.rowId });
    if (!writable) return ignored;
    if (column.type === 'checkbox') return done({}, { kind: 'toggle', cell });
    return done({ editing: { initial: ' ' } });
  }
  if (key.key === 'Delete' || key.key === 'Backspace') return writable ? done({}, { kind: 'clear', cell }) : ignored;
  if (isPrintable(key) && writable && column.type !== 'checkbox') return done({ editing: { initial: key.key } });
  return ignored;
}

function locate(active: CellRef | null, grid: GridShape): { row: number; col: number } | null {
  if (!active) return null;
  const row = grid.rows.indexOf(active.rowId);
  const col = grid.columns.findIndex((column) => column.id === active.propId);
  return row < 0 || col < 0 ? null : { row, col };
}

/** Selected ids that left the list are dropped; the same set comes back when none did. */
export function keepListedSelection(selected: ReadonlySet<string>, rows: readonly string[]): ReadonlySet<string> {
  if (selected.size === 0) return selected;
  const listed = new Set(rows);
  const kept = [...selected].filter((id) => listed.has(id));
  return kept.length === selected.size ? selected : new Set(kept);
}
