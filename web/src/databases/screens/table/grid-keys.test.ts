import { describe, expect, it } from 'vitest';
import { emptyGridState, gridKey, keepListedSelection, type GridKey, type GridShape, type GridState } from './grid-keys';

// Three rows by four columns: title, number, checkbox and a computed created time.
const grid: GridShape = {
  rows: ['r1', 'r2', 'r3'],
  columns: [
    { id: 'T', type: 'title' },
    { id: 'N', type: 'number' },
    { id: 'C', type: 'checkbox' },
    { id: 'M', type: 'created_time' },
  ],
  readOnly: false,
};

/** "r2.N" is the active cell r2 in column N; "" is none. */
function state(active: string, selected: string[] = []): GridState {
  const [rowId, propId] = active.split('.');
  return { active: active ? { rowId, propId } : null, editing: null, selected: new Set(selected) };
}

const where = (result: GridState) => (result.active ? `${result.active.rowId}.${result.active.propId}` : '');

const key = (name: string, mods: Partial<GridKey> = {}): GridKey => ({ key: name, ...mods });

describe('the grid keys', () => {
  it.each<[string, string, GridKey, string]>([
    ['Tab without an active cell does nothing', '', key('Tab'), ''],
    ['ArrowDown without an active cell takes the first cell', '', key('ArrowDown'), 'r1.T'],
    ['Enter without an active cell takes the first cell', '', key('Enter'), 'r1.T'],
    ['ArrowRight moves one column', 'r1.T', key('ArrowRight'), 'r1.N'],
    ['ArrowLeft stops at the first column', 'r1.T', key('ArrowLeft'), 'r1.T'],
    ['ArrowUp stops at the first row', 'r1.N', key('ArrowUp'), 'r1.N'],
    ['ArrowDown stops at the last row', 'r3.N', key('ArrowDown'), 'r3.N'],
    ['Tab on a row end goes to the next row start', 'r1.M', key('Tab'), 'r2.T'],
    ['Tab on the very last cell stays', 'r3.M', key('Tab'), 'r3.M'],
    ['Shift-Tab on a row start goes to the previous row end', 'r2.T', key('Tab', { shiftKey: true }), 'r1.M'],
    ['Shift-Tab on the very first cell stays', 'r1.T', key('Tab', { shiftKey: true }), 'r1.T'],
  ])('%s', (_name, from, pressed, to) => {
    const result = gridKey(state(from), pressed, grid);
    expect(where(result.state)).toBe(to);
    expect(result.state.editing).toBeNull();
  });

  it.each<[string, string, GridKey, GridState['editing'], string | undefined]>([
    ['typing "7" on a number opens its editor with the 7', 'r1.N', key('7'), { initial: '7' }, undefined],
    ['Enter on a number opens its editor', 'r1.N', key('Enter'), { initial: '' }, undefined],
    ['Space on a number opens its editor with a space', 'r1.N', key(' '), { initial: ' ' }, undefined],
    ['Space on the title opens the row instead', 'r2.T', key(' '), null, 'open-row'],
    ['Enter on a checkbox toggles it', 'r1.C', key('Enter'), null, 'toggle'],
    ['Space on a checkbox toggles it', 'r1.C', key(' '), null, 'toggle'],
    ['typing on a checkbox does nothing', 'r1.C', key('x'), null, undefined],
    ['Delete clears a writable cell', 'r1.N', key('Delete'), null, 'clear'],
    ['Backspace clears a writable cell', 'r1.T', key('Backspace'), null, 'clear'],
    ['Delete on a computed column does nothing', 'r1.M', key('Delete'), null, undefined],
    ['typing on a computed column does nothing', 'r1.M', key('a'), null, undefined],
    ['Enter on a computed column does nothing', 'r1.M', key('Enter'), null, undefined],
    ['Ctrl+Z undoes', 'r1.N', key('z', { ctrlKey: true }), null, 'undo'],
    ['Cmd+Shift+Z redoes', 'r1.N', key('z', { metaKey: true, shiftKey: true }), null, 'redo'],
    ['Ctrl+Y redoes', '', key('y', { ctrlKey: true }), null, 'redo'],
    ['Ctrl+C copies the active cell', 'r1.M', key('c', { ctrlKey: true }), null, 'copy'],
    ['Ctrl+V pastes into a writable cell', 'r1.N', key('v', { ctrlKey: true }), null, 'paste'],
    ['Ctrl+V into a computed cell does nothing', 'r1.M', key('v', { ctrlKey: true }), null, undefined],
    ['Ctrl+Alt+Z is not undo', 'r1.N', key('z', { ctrlKey: true, altKey: true }), null, undefined],
    ['Ctrl with another letter does nothing', 'r1.N', key('b', { ctrlKey: true }), null, undefined],
  ])('%s', (_name, from, pressed, editing, effect) => {
    const result = gridKey(state(from), pressed, grid);
    expect(result.state.editing).toEqual(editing);
    expect(result.effect?.kind).toBe(effect);
    expect(where(result.state)).toBe(from);
  });

  it('hands the active cell with its effect', () => {
    expect(gridKey(state('r2.N'), key('Delete'), grid).effect).toEqual({ kind: 'clear', cell: { rowId: 'r2', propId: 'N' } });
    expect(gridKey(state('r3.T'), key(' '), grid).effect).toEqual({ kind: 'open-row', rowId: 'r3' });
  });

  it.each<[string, GridKey]>([
    ['Ctrl+Z', key('z', { ctrlKey: true })],
    ['Ctrl+Y', key('y', { ctrlKey: true })],
    ['Delete', key('Delete')],
    ['typing', key('7')],
    ['Enter on a checkbox', key('Enter')],
  ])('%s does nothing while read-only', (_name, pressed) => {
    const from = pressed.key === 'Enter' ? 'r1.C' : 'r1.N';
    const result = gridKey(state(from), pressed, { ...grid, readOnly: true });
    expect(result.handled).toBe(false);
    expect(result.effect).toBeUndefined();
    expect(result.state.editing).toBeNull();
  });

  it('still moves, copies and opens rows while read-only', () => {
    const readOnly = { ...grid, readOnly: true };
    expect(where(gridKey(state('r1.T'), key('ArrowDown'), readOnly).state)).toBe('r2.T');
    expect(gridKey(state('r1.N'), key('c', { ctrlKey: true }), readOnly).effect?.kind).toBe('copy');
    expect(gridKey(state('r1.T'), key(' '), readOnly).effect?.kind).toBe('open-row');
  });

  it('Escape clears the selection when there is one, and is not the grid’s otherwise', () => {
    const cleared = gridKey(state('r1.T', ['r1', 'r2']), key('Escape'), grid);
    expect(cleared.handled).toBe(true);
    expect(cleared.state.selected.size).toBe(0);
    expect(gridKey(state('r1.T'), key('Escape'), grid).handled).toBe(false);
  });

  it('an active cell whose row left the list counts as none', () => {
    expect(where(gridKey(state('gone.T'), key('ArrowDown'), grid).state)).toBe('r1.T');
    expect(gridKey(state('gone.T'), key('Tab'), grid).handled).toBe(false);
    expect(gridKey(emptyGridState(), key('ArrowDown'), { ...grid, rows: [] }).handled).toBe(false);
  });
});

describe('the row selection', () => {
  it('drops ids that left the list and keeps the same set when none did', () => {
    const selected = new Set(['r1', 'r3']);
    expect(keepListedSelection(selected, ['r1', 'r2', 'r3'])).toBe(selected);
    expect([...keepListedSelection(selected, ['r1', 'r2'])]).toEqual(['r1']);
  });
});
