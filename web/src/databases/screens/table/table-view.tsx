// The table: a virtualised grid of the view's rows with a sticky header, cells focused and edited from the
// keyboard, copy and paste, column resizing and reordering, row drags, group headers and the selection toolbar.
import { useVirtualizer } from '@tanstack/react-virtual';
import { useCallback, useEffect, useMemo, useRef, useState, type ClipboardEvent, type KeyboardEvent, type PointerEvent as ReactPointerEvent } from 'react';
import { formatCell, normalizeCell } from '../../cells';
import type { RowGroup } from '../../groups';
import { READ_ONLY_TYPES, type PropertyRecord, type PropertyType, type RowRecord } from '../../layout';
import type { QueryResult } from '../../query';
import type { ViewRecord } from '../../views';
import { DropdownMenu } from '../../../ui/dropdown-menu';
import { showNotice } from '../../../ui/notice';
import { useDatabase, useSnapshot } from '../database-context';
import { TYPE_LABELS } from '../labels';
import { propertyTypeEntries } from '../menus/property-types';
import { PropertyMenu } from '../menus/property-menu';
import { CellDisplay } from './cell-display';
import { editorFor, type CommitMove } from './cell-editors';
import { pasteIntoCell } from './cell-input';
import { emptyGridState, gridKey, isWritableColumn, keepListedSelection, type CellRef, type GridState } from './grid-keys';
import {
  ADD_COLUMN,
  dropAnchor,
  FOOTER_HEIGHT,
  GROUP_HEIGHT,
  gridWidth,
  navigationRows,
  OVERSCAN,
  ROW_HEIGHT,
  rowDragRefusal,
  SELECT_COLUMN,
  storedWidth,
  tableColumns,
  tableItems,
  widthByKey,
  type TableColumn,
} from './table-layout';

export interface TableViewProps {
  view: ViewRecord;
  result: QueryResult;
  /** Adds a row (with the group's value) through the screen; the new row's id, or undefined when refused. */
  addRow: (group?: RowGroup) => string | undefined;
  /** The screen's scroll height limit; the page fills its space. */
  maxHeight?: number;
  /** A row just added here: scrolled to, its title active and, unless read-only, being edited. */
  focusRowId?: string | null;
  onFocused?: () => void;
}

const sameCell = (a: CellRef | null, b: CellRef | null) => a?.rowId === b?.rowId && a?.propId === b?.propId;

export function TableView({ view, result, addRow, maxHeight, focusRowId, onFocused }: TableViewProps) {
  const db = useDatabase();
  const snapshot = useSnapshot();
  const { actions, readOnly, locale, timeZone, people, userName } = db;
  const columns = useMemo(() => tableColumns(snapshot.properties, view), [snapshot.properties, view]);
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(new Set());
  const items = useMemo(() => tableItems(result.rows, result.groups, collapsed), [result, collapsed]);
  const order = useMemo(() => navigationRows(items), [items]);
  const [grid, setGrid] = useState<GridState>(emptyGridState);
  const [widths, setWidths] = useState<Record<string, number>>({});
  const [menuFor, setMenuFor] = useState<{ propId: string; rename?: boolean } | null>(null);
  const scroller = useRef<HTMLDivElement>(null);
  const gridRef = useRef<HTMLDivElement>(null);
  const shown = columns.map((column) => ({ ...column, width: widths[column.property.id] ?? column.width }));
  const shape = { rows: order, columns: shown.map((column) => ({ id: column.property.id, type: column.property.type })), readOnly };

  useEffect(() => {
    setGrid((current) => {
      const selected = keepListedSelection(current.selected, order);
      return selected === current.selected ? current : { ...current, selected };
    });
  }, [order]);

  const virtualizer = useVirtualizer({
    count: items.length,
    getScrollElement: () => scroller.current,
    estimateSize: (index) => (items[index]?.kind === 'group' ? GROUP_HEIGHT : items[index]?.kind === 'footer' ? FOOTER_HEIGHT : ROW_HEIGHT),
    overscan: OVERSCAN,
    getItemKey: (index) => {
      const item = items[index];
      return item.kind === 'row' ? `${item.group ?? ''}:${item.rowId}` : item.kind === 'group' ? 'group:' + item.group.key : 'footer';
    },
    measureElement: view.wrap ? (element) => element.getBoundingClientRect().height : undefined,
    initialRect: { width: 1024, height: maxHeight ?? 600 },
  });

  /** Scrolls the row into view and the cell into the nearest visible place. */
  const reveal = useCallback(
    (cell: CellRef) => {
      const index = items.findIndex((item) => item.kind === 'row' && item.rowId === cell.rowId);
      if (index >= 0) virtualizer.scrollToIndex(index, { align: 'auto' });
      requestAnimationFrame(() => {
        const element = gridRef.current?.querySelector<HTMLElement>(`[data-cell="${cell.rowId}:${cell.propId}"]`);
        element?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
      });
    },
    [items, virtualizer],
  );

  const focusGrid = () => gridRef.current?.focus({ preventScroll: true });

  const column = (propId: string) => shown.find((candidate) => candidate.property.id === propId);

  function toggle(cell: CellRef) {
    const row = snapshot.rows.get(cell.rowId);
    if (!row) return;
    actions.setCell(cell.rowId, cell.propId, row.cells[cell.propId] !== true);
  }

  async function copy(cell: CellRef) {
    const property = column(cell.propId)?.property;
    const row = snapshot.rows.get(cell.rowId);
    if (!property || !row) return;
    const text = formatCell(property, normalizeCell(property, row.cells[property.id], row), { locale, timeZone, userName });
    try {
      await navigator.clipboard.writeText(text);
    } catch {
      showNotice('Could not copy to clipboard');
    }
  }

  function paste(cell: CellRef, text: string) {
    const property = column(cell.propId)?.property;
    if (!property || !isWritableColumn(property, readOnly)) return;
    const pasted = pasteIntoCell(property, text, locale, people);
    if (!pasted.ok) return showNotice(pasted.message);
    if (actions.setCell(cell.rowId, cell.propId, pasted.value) && pasted.notice) showNotice(pasted.notice);
  }

  function onKeyDown(event: KeyboardEvent<HTMLDivElement>) {
    if (event.target !== gridRef.current || grid.editing || event.nativeEvent.isComposing) return;
    // Ctrl+V is left to the paste event, which carries the clipboard's text.
    if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'v') return;
    const outcome = gridKey(grid, event, shape);
    if (!outcome.handled) return;
    event.preventDefault();
    setGrid(outcome.state);
    if (outcome.state.active && !sameCell(outcome.state.active, grid.active)) reveal(outcome.state.active);
    const effect = outcome.effect;
    if (!effect) return;
    if (effect.kind === 'undo') actions.undo();
    else if (effect.kind === 'redo') actions.redo();
    else if (effect.kind === 'copy') void copy(effect.cell);
    else if (effect.kind === 'toggle') toggle(effect.cell);
    else if (effect.kind === 'clear') actions.setCell(effect.cell.rowId, effect.cell.propId, null);
    else if (effect.kind === 'open-row') db.openRow(effect.rowId);
  }

  function onPaste(event: ClipboardEvent<HTMLDivElement>) {
    if (event.target !== gridRef.current || grid.editing || !grid.active) return;
    event.preventDefault();
    paste(grid.active, event.clipboardData.getData('text/plain'));
  }

  function commit(value: unknown, move: CommitMove) {
    const cell = grid.active;
    if (!cell) return;
    actions.setCell(cell.rowId, cell.propId, value);
    let next: GridState = { ...grid, editing: null };
    if (move) next = gridKey(next, { key: 'Tab', shiftKey: move === 'shift-tab' }, shape).state;
    setGrid(next);
    if (next.active && !sameCell(next.active, cell)) reveal(next.active);
    focusGrid();
  }

  function cancel() {
    setGrid((current) => ({ ...current, editing: null }));
    focusGrid();
  }

  function clickCell(cell: CellRef, property: PropertyRecord, double: boolean) {
    const writable = isWritableColumn(property, readOnly) && property.type !== 'checkbox';
    const again = sameCell(grid.active, cell);
    setGrid((current) => ({ ...current, active: cell, editing: writable && (double || again) ? { initial: '' } : null }));
    if (!writable || !(double || again)) focusGrid();
  }

  useEffect(() => {
    if (!focusRowId || !order.includes(focusRowId)) return;
    const title = shown[0]?.property.id;
    onFocused?.();
    if (!title) return;
    const cell = { rowId: focusRowId, propId: title };
    setGrid((current) => ({ ...current, active: cell, editing: readOnly ? null : { initial: '' } }));
    reveal(cell);
    // Only a new request focuses; later renders of the same list leave the grid alone.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [focusRowId, order]);

  const newRow = (group?: RowGroup) => void addRow(group);

  const allSelected = order.length > 0 && order.every((id) => grid.selected.has(id));
  const someSelected = grid.selected.size > 0 && !allSelected;
  const width = gridWidth(shown);
  const dragRefusal = rowDragRefusal(view, readOnly);

  return (
    <div className="flex min-h-0 flex-col" data-table-view={view.id}>
      {grid.selected.size > 0 && !readOnly && (
        <SelectionToolbar
          count={grid.selected.size}
          onDuplicate={() => actions.duplicateRows([...grid.selected])}
          onDelete={() => actions.trashRows([...grid.selected])}
          onClear={() => {}}
          clear={() => setGrid((current) => ({ ...current, selected: new Set() }))}
        />
      )}
      {/* The list's own scroller: inline, since the virtualiser depends on it whatever the stylesheet. */}
      <div ref={scroller} className="min-h-0 flex-1" style={{ maxHeight, overflow: 'auto', minHeight: 0, flex: '1 1 auto' }} data-table-scroller="">
        <div
          ref={gridRef}
          role="grid"
          aria-label={view.name || 'Table'}
          aria-rowcount={order.length}
          tabIndex={0}
          onKeyDown={onKeyDown}
          onPaste={onPaste}
          className="relative outline-none"
          style={{ width }}
        >
          <HeaderRow
            columns={shown}
            view={view}
            allSelected={allSelected}
            someSelected={someSelected}
            onSelectAll={() => setGrid((current) => ({ ...current, selected: allSelected ? new Set() : new Set(order) }))}
            onWidth={(propId, next) => setWidths((current) => ({ ...current, [propId]: next }))}
            onWidthDone={(propId, next) => {
              setWidths((current) => {
                const { [propId]: _gone, ...rest } = current;
                return rest;
              });
              const stored = columns.find((candidate) => candidate.property.id === propId)?.width;
              if (stored !== next) actions.setColumn(view.id, propId, { width: next });
            }}
            openMenu={(propId) => setMenuFor({ propId })}
            addProperty={(type) => {
              const last = shown.at(-1)?.property.id;
              const id = actions.insertProperty({ name: TYPE_LABELS[type], type, viewId: view.id, afterPropId: last });
              if (id) setMenuFor({ propId: id, rename: true });
            }}
          />
          <div style={{ height: virtualizer.getTotalSize(), position: 'relative' }}>
            {virtualizer.getVirtualItems().map((virtual) => {
              const item = items[virtual.index];
              const style = { position: 'absolute' as const, top: 0, left: 0, width, transform: `translateY(${virtual.start}px)` };
              if (item.kind === 'footer') {
                return (
                  <div key={virtual.key} style={{ ...style, height: FOOTER_HEIGHT }} className="flex items-center">
                    <button type="button" disabled={readOnly} title={readOnly ? db.readOnlyHint ?? undefined : undefined} onClick={() => newRow()} className="px-2 text-sm opacity-70 hover:opacity-100 disabled:opacity-40" style={{ marginLeft: SELECT_COLUMN }}>
                      + New page
                    </button>
                  </div>
                );
              }
              if (item.kind === 'group') {
                return (
                  <div key={virtual.key} style={{ ...style, height: GROUP_HEIGHT }} data-group={item.group.key} className="flex items-center gap-2 border-b border-black/10 px-2">
                    <button type="button" aria-expanded={!item.collapsed} onClick={() => setCollapsed((current) => toggleKey(current, item.group.key))} className="flex items-center gap-2 font-medium">
                      <span>{item.collapsed ? '▸' : '▾'}</span>
                      <span>{item.group.label}</span>
                      <span className="text-sm opacity-60">{item.group.rowIds.length}</span>
                    </button>
                    {!readOnly && (
                      <button type="button" aria-label={'New row in ' + item.group.label} onClick={() => newRow(item.group)} className="px-1 opacity-60 hover:opacity-100">
                        +
                      </button>
                    )}
                  </div>
                );
              }
              const row = snapshot.rows.get(item.rowId);
              if (!row) return null;
              return (
                <div key={virtual.key} data-index={virtual.index} ref={view.wrap ? virtualizer.measureElement : undefined} style={{ ...style, minHeight: ROW_HEIGHT }}>
                  <TableRow
                    row={row}
                    columns={shown}
                    grid={grid}
                    wrap={view.wrap === true}
                    selected={grid.selected.has(row.id)}
                    dragRefusal={dragRefusal}
                    onSelect={(on) => setGrid((current) => ({ ...current, selected: toggleKey(current.selected, row.id, on) }))}
                    onClickCell={clickCell}
                    onToggle={toggle}
                    onCommit={commit}
                    onCancel={cancel}
                    onDropRow={(dragged) => {
                      const anchor = dropAnchor(order, dragged, row.id);
                      if (anchor) actions.moveRow(dragged, anchor);
                    }}
                  />
                </div>
              );
            })}
          </div>
        </div>
      </div>
      {menuFor && (
        <PropertyMenu
          key={menuFor.propId}
          view={view}
          propId={menuFor.propId}
          rename={menuFor.rename === true}
          onInserted={(propId) => setMenuFor({ propId, rename: true })}
          onClose={() => {
            setMenuFor(null);
            focusGrid();
          }}
        />
      )}
    </div>
  );
}

function toggleKey(set: ReadonlySet<string>, key: string, on = !set.has(key)): ReadonlySet<string> {
  const next = new Set(set);
  if (on) next.add(key);
  else next.delete(key);
  return next;
}

function SelectionToolbar(props: { count: number; onDuplicate: () => void; onDelete: () => void; onClear: () => void; clear: () => void }) {
  const act = (run: () => void) => () => {
    run();
    props.clear();
  };
  return (
    <div role="toolbar" aria-label="Selected rows" className="flex items-center gap-3 border-b border-black/10 px-2 py-1 text-sm">
      <span>{props.count} selected</span>
      <button type="button" onClick={act(props.onDuplicate)}>
        Duplicate
      </button>
      <button type="button" onClick={act(props.onDelete)}>
        Delete
      </button>
      <button type="button" onClick={act(props.onClear)}>
        Clear
      </button>
    </div>
  );
}

interface HeaderRowProps {
  columns: TableColumn[];
  view: ViewRecord;
  allSelected: boolean;
  someSelected: boolean;
  onSelectAll: () => void;
  onWidth: (propId: string, width: number) => void;
  onWidthDone: (propId: string, width: number) => void;
  openMenu: (propId: string) => void;
  addProperty: (type: PropertyType) => void;
}

function HeaderRow({ columns, view, allSelected, someSelected, onSelectAll, onWidth, onWidthDone, openMenu, addProperty }: HeaderRowProps) {
  const { readOnly, actions, numbering } = useDatabase();
  const [dragging, setDragging] = useState<string | null>(null);
  const movable = columns.filter((column) => column.property.type !== 'title').map((column) => column.property.id);
  const hasUniqueId = useSnapshot().properties.some((property) => property.type === 'unique_id');
  return (
    <div role="row" className="sticky top-0 z-20 flex border-b border-black/10 bg-white text-sm dark:bg-neutral-950" style={{ height: ROW_HEIGHT }}>
      <div role="columnheader" aria-label="Select rows" className="flex items-center justify-center" style={{ width: SELECT_COLUMN }}>
        <input
          type="checkbox"
          aria-label="Select all rows"
          checked={allSelected}
          ref={(element) => {
            if (element) element.indeterminate = someSelected;
          }}
          onChange={onSelectAll}
        />
      </div>
      {columns.map((column) => {
        const property = column.property;
        const sort = view.sorts?.find((candidate) => candidate.propId === property.id);
        return (
          <div
            key={property.id}
            role="columnheader"
            className="relative flex items-center border-r border-black/5"
            style={{ width: column.width }}
            onDragOver={(event) => dragging && property.type !== 'title' && event.preventDefault()}
            onDrop={(event) => {
              event.preventDefault();
              if (!dragging) return;
              const anchor = dropAnchor(movable, dragging, property.id);
              if (anchor) actions.reorderColumn(view.id, dragging, anchor);
              setDragging(null);
            }}
          >
            {property.type !== 'title' && !readOnly && (
              <span
                role="button"
                tabIndex={-1}
                aria-label={'Reorder ' + property.name}
                draggable
                onDragStart={() => setDragging(property.id)}
                onDragEnd={() => setDragging(null)}
                className="cursor-grab px-1 opacity-40"
              >
                ⋮
              </span>
            )}
            <button
              type="button"
              aria-label={`${property.name}, ${TYPE_LABELS[property.type]} property`}
              onClick={() => openMenu(property.id)}
              className="min-w-0 flex-1 truncate px-2 text-left font-medium"
            >
              {property.name}
              {sort && <span aria-hidden="true">{sort.dir === 'asc' ? ' ↑' : ' ↓'}</span>}
            </button>
            {!readOnly && <ResizeHandle name={property.name} width={column.width} onWidth={(width) => onWidth(property.id, width)} onDone={(width) => onWidthDone(property.id, width)} />}
          </div>
        );
      })}
      <div role="columnheader" style={{ width: ADD_COLUMN }} className="flex items-center justify-center">
        {!readOnly && (
          <DropdownMenu
            trigger={
              <button type="button" aria-label="Add a property" className="px-2 opacity-60 hover:opacity-100">
                +
              </button>
            }
            entries={propertyTypeEntries(hasUniqueId, numbering, addProperty)}
          />
        )}
      </div>
    </div>
  );
}

/** The separator that previews a width while dragged and stores it when released; Left and Right step it. */
function ResizeHandle({ name, width, onWidth, onDone }: { name: string; width: number; onWidth: (width: number) => void; onDone: (width: number) => void }) {
  function onPointerDown(event: ReactPointerEvent<HTMLDivElement>) {
    event.preventDefault();
    const startX = event.clientX;
    const target = event.currentTarget;
    target.setPointerCapture?.(event.pointerId);
    let latest = width;
    const move = (moved: PointerEvent) => {
      latest = storedWidth(width + moved.clientX - startX);
      onWidth(latest);
    };
    const up = () => {
      target.removeEventListener('pointermove', move);
      target.removeEventListener('pointerup', up);
      onDone(latest);
    };
    target.addEventListener('pointermove', move);
    target.addEventListener('pointerup', up);
  }
  return (
    <div
      role="separator"
      aria-orientation="vertical"
      aria-label={'Resize ' + name}
      aria-valuenow={width}
      tabIndex={0}
      onPointerDown={onPointerDown}
      onKeyDown={(event) => {
        const next = widthByKey(width, event.key, event.shiftKey);
        if (next === null) return;
        event.preventDefault();
        event.stopPropagation();
        onDone(next);
      }}
      className="absolute right-0 top-0 z-10 h-full w-1.5 cursor-col-resize hover:bg-blue-500/40 focus:bg-blue-500/60"
    />
  );
}

interface TableRowProps {
  row: RowRecord;
  columns: TableColumn[];
  grid: GridState;
  wrap: boolean;
  selected: boolean;
  dragRefusal: string | null;
  onSelect: (on: boolean) => void;
  onClickCell: (cell: CellRef, property: PropertyRecord, double: boolean) => void;
  onToggle: (cell: CellRef) => void;
  onCommit: (value: unknown, move: CommitMove) => void;
  onCancel: () => void;
  onDropRow: (dragged: string) => void;
}

const ROW_DRAG_TYPE = 'application/x-norvane-row';

function TableRow({ row, columns, grid, wrap, selected, dragRefusal, onSelect, onClickCell, onToggle, onCommit, onCancel, onDropRow }: TableRowProps) {
  const db = useDatabase();
  return (
    <div
      role="row"
      data-row-id={row.id}
      aria-selected={selected}
      className={`flex border-b border-black/5 ${selected ? 'bg-blue-500/10' : ''}`}
      onDragOver={(event) => event.dataTransfer.types.includes(ROW_DRAG_TYPE) && event.preventDefault()}
      onDrop={(event) => {
        const dragged = event.dataTransfer.getData(ROW_DRAG_TYPE);
        if (!dragged) return;
        event.preventDefault();
        onDropRow(dragged);
      }}
    >
      <div className="flex items-center justify-center gap-1" style={{ width: SELECT_COLUMN, minHeight: ROW_HEIGHT }}>
        <span
          role="button"
          tabIndex={-1}
          aria-label="Drag to reorder"
          title={dragRefusal ?? 'Drag to reorder'}
          aria-disabled={dragRefusal !== null || undefined}
          draggable={dragRefusal === null}
          onDragStart={(event) => event.dataTransfer.setData(ROW_DRAG_TYPE, row.id)}
          className={`px-0.5 ${dragRefusal ? 'cursor-not-allowed opacity-20' : 'cursor-grab opacity-40'}`}
        >
          ⋮⋮
        </span>
        <input type="checkbox" aria-label="Select row" checked={selected} onChange={(event) => onSelect(event.target.checked)} />
      </div>
      {columns.map((column) => {
        const property = column.property;
        const cell = { rowId: row.id, propId: property.id };
        const active = sameCell(grid.active, cell);
        const editing = active && grid.editing !== null;
        const Editor = editorFor(property);
        return (
          <div
            key={property.id}
            role="gridcell"
            data-cell={`${row.id}:${property.id}`}
            aria-selected={active}
            aria-readonly={READ_ONLY_TYPES.has(property.type) || db.readOnly || undefined}
            className={`relative flex items-center border-r border-black/5 px-2 text-sm ${wrap ? 'whitespace-pre-wrap break-words' : 'truncate whitespace-nowrap'} ${active ? 'outline outline-2 -outline-offset-2 outline-blue-500' : ''}`}
            style={{ width: column.width, minHeight: ROW_HEIGHT }}
            onClick={(event) => {
              if ((event.target as HTMLElement).closest('a,button,input')) return;
              onClickCell(cell, property, false);
            }}
            onDoubleClick={(event) => {
              if ((event.target as HTMLElement).closest('a,button,input')) return;
              onClickCell(cell, property, true);
            }}
          >
            {editing ? (
              <Editor property={property} row={row} initial={grid.editing!.initial} onCommit={onCommit} onCancel={onCancel} />
            ) : (
              <>
                {property.type === 'title' && <span className="mr-1" aria-hidden="true">{row.icon ?? '📄'}</span>}
                <span className="min-w-0 flex-1 truncate">
                  <CellDisplay property={property} row={row} readOnly={!isWritableColumn(property, db.readOnly)} onToggle={() => onToggle(cell)} />
                </span>
                {property.type === 'title' && (
                  <button type="button" aria-label="Open row" onClick={() => db.openRow(row.id)} className="ml-1 rounded px-1 text-xs opacity-60 hover:opacity-100">
                    Open
                  </button>
                )}
              </>
            )}
          </div>
        );
      })}
    </div>
  );
}
