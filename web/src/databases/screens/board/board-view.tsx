// The board: one lane per visible group, cards dragged between and within lanes and lanes dragged among each other
// (pointer, touch and keyboard), each lane showing its first cards with "Load more", far lanes drawn once near.
import { OnceField } from '../once-field';
import {
  DndContext,
  DragOverlay,
  KeyboardSensor,
  PointerSensor,
  TouchSensor,
  closestCenter,
  pointerWithin,
  useDraggable,
  useDroppable,
  useSensor,
  useSensors,
  type CollisionDetection,
  type DragEndEvent,
  type DragMoveEvent,
  type DragStartEvent,
  type KeyboardCoordinateGetter,
} from '@dnd-kit/core';
import { cardKeyStep, type Box, type StepKey } from './board-keys';
import { horizontalListSortingStrategy, SortableContext, sortableKeyboardCoordinates, useSortable } from '@dnd-kit/sortable';
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { normalizeCell } from '../../cells';
import { GROUPABLE_TYPES, type RowGroup } from '../../groups';
import type { PropertyRecord, RowRecord } from '../../layout';
import type { QueryResult } from '../../query';
import { viewColumns, type ViewRecord } from '../../views';
import { COLOR_NAMES } from '../../../editor/schema/colors';
import { DropdownMenu } from '../../../ui/dropdown-menu';
import { showNotice } from '../../../ui/notice';
import { useDatabase, useSnapshot } from '../database-context';
import { colorLabel } from '../labels';
import { CellDisplay, OptionChip } from '../table/cell-display';
import { useViewSettings } from '../view-settings';
import { laneOrderAfterDrop, previewIndex, resolveCardDrop } from './drop';
import { CARD_STEP, laneShown, limitShowing, loadMoreLabel, raiseLimit } from './lane-limit';

export const LANE_WIDTH = 272;
const EAGER_LANES = 4;
const CARD_SPACE = 84;
const READ_ONLY = 'Read-only';

export interface BoardViewProps {
  view: ViewRecord;
  result: QueryResult;
  addRow: (group?: RowGroup) => string | undefined;
}

const cardId = (rowId: string) => 'card:' + rowId;
const laneId = (key: string) => 'lane:' + key;
const laneDragId = (key: string) => 'lanedrag:' + key;

// A lane goes to the nearest lane. A card goes to the card under the pointer first, else the lane under it, else
// the nearest lane.
const detectTarget: CollisionDetection = (args) => {
  if (String(args.active.id).startsWith('lanedrag:')) {
    return closestCenter({ ...args, droppableContainers: args.droppableContainers.filter((container) => String(container.id).startsWith('lanedrag:')) });
  }
  if (!args.pointerCoordinates) {
    // From the keyboard: the card, else the lane body, that holds the dragged card's centre.
    const rect = args.collisionRect;
    const x = rect.left + rect.width / 2;
    const y = rect.top + rect.height / 2;
    const holds = (prefix: string) =>
      args.droppableContainers.find((container) => {
        const box = args.droppableRects.get(container.id);
        return String(container.id).startsWith(prefix) && container.id !== args.active.id && box && x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
      });
    const hit = holds('card:') ?? holds('lane:');
    if (hit) return [{ id: hit.id, data: { droppableContainer: hit, value: 0 } }];
  }
  const within = pointerWithin(args);
  const card = within.find((hit) => String(hit.id).startsWith('card:') && hit.id !== args.active.id);
  if (card) return [card];
  const lane = within.find((hit) => String(hit.id).startsWith('lane:'));
  if (lane) return [lane];
  return closestCenter({ ...args, droppableContainers: args.droppableContainers.filter((container) => String(container.id).startsWith('lane:')) });
};

const STEP_KEYS = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown']);

// Lanes step among lanes as a sortable list; cards step between lanes and among their lane's cards.
const boardKeyboardCoordinates: KeyboardCoordinateGetter = (event, args) => {
  const { active, collisionRect, droppableRects, droppableContainers } = args.context;
  if (!active || !collisionRect || String(active.id).startsWith('lanedrag:')) return sortableKeyboardCoordinates(event, args);
  if (!STEP_KEYS.has(event.code)) return undefined;
  event.preventDefault();
  const boxes = (prefix: string): Box[] =>
    droppableContainers.getEnabled().flatMap((container) => {
      const rect = droppableRects.get(container.id);
      const id = String(container.id);
      if (!rect || !id.startsWith(prefix) || container.id === active.id) return [];
      return [{ id, lane: String(container.data.current?.lane ?? ''), left: rect.left, top: rect.top, width: rect.width, height: rect.height }];
    });
  const lanes = boxes('lane:');
  const x = collisionRect.left + collisionRect.width / 2;
  const lane = lanes.find((box) => x >= box.left && x <= box.left + box.width)?.lane ?? String(active.data.current?.lane ?? '');
  return cardKeyStep(event.code as StepKey, collisionRect, lane, lanes, boxes('card:')) ?? undefined;
};

export function BoardView({ view, result, addRow }: BoardViewProps) {
  const db = useDatabase();
  const snapshot = useSnapshot();
  const settings = useViewSettings(view);
  const property = view.groupBy && snapshot.properties.find((candidate) => candidate.id === view.groupBy!.propId);
  const [limits, setLimits] = useState<Record<string, number>>({});
  const [dragging, setDragging] = useState<string | null>(null);
  const [editingTitle, setEditingTitle] = useState<string | null>(null);
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 5 } }),
    useSensor(TouchSensor, { activationConstraint: { delay: 250, tolerance: 5 } }),
    useSensor(KeyboardSensor, { coordinateGetter: boardKeyboardCoordinates }),
  );
  const [preview, setPreview] = useState<{ lane: string; index: number } | null>(null);

  if (!property || !GROUPABLE_TYPES.has(property.type) || !result.groups) {
    return <PickGrouping view={view} gone={Boolean(view.groupBy)} />;
  }
  const hidden = new Set(view.groupBy?.hidden ?? []);
  const lanes = result.groups.filter((group) => !hidden.has(group.key));
  const hiddenLanes = result.groups.filter((group) => hidden.has(group.key));
  const sorted = (view.sorts?.length ?? 0) > 0;
  const visible = viewColumns(snapshot.properties, view).filter((column) => column.visible && column.property.type !== 'title');

  function newCard(group: RowGroup) {
    const id = addRow(group);
    if (id === undefined) return;
    const index = group.rowIds.length;
    setLimits((current) => ({ ...current, [group.key]: limitShowing(current[group.key] ?? CARD_STEP, index) }));
    setEditingTitle(id);
  }

  function onDragStart(event: DragStartEvent) {
    setDragging(String(event.active.id));
  }

  /** The lane and card a dragged card is over, and whether its centre is below that card's. */
  function cardTarget(event: DragMoveEvent | DragEndEvent) {
    const over = event.over ? String(event.over.id) : null;
    if (!over || !String(event.active.id).startsWith('card:')) return null;
    const to = over.startsWith('lane:') ? over.slice(5) : (event.over!.data.current?.lane as string | undefined);
    if (!to) return null;
    const overCard = over.startsWith('card:') ? over.slice(5) : null;
    const activeRect = event.active.rect.current.translated;
    const overRect = event.over!.rect;
    const below = activeRect ? activeRect.top + activeRect.height / 2 > overRect.top + overRect.height / 2 : false;
    return { from: event.active.data.current?.lane as string, to, overCard, below };
  }

  const laneCards = (key: string) => result.groups!.find((group) => group.key === key)?.rowIds ?? [];

  // Told on every pointer move: the board draws again only when the would-be place changes.
  function onDragMove(event: DragMoveEvent) {
    const target = cardTarget(event);
    const index = target && previewIndex({ from: target.from, to: target.to, toCards: laneCards(target.to), over: target.overCard, below: target.below, sorted });
    const next = target && index !== null ? { lane: target.to, index } : null;
    setPreview((current) => (current?.lane === next?.lane && current?.index === next?.index ? current : next));
  }

  function onDragEnd(event: DragEndEvent) {
    setDragging(null);
    setPreview(null);
    const active = String(event.active.id);
    const over = event.over ? String(event.over.id) : null;
    if (!over) return;
    if (active.startsWith('lanedrag:')) {
      const target = over.startsWith('lanedrag:') ? over.slice(9) : (event.over?.data.current?.lane as string | undefined);
      if (!target) return;
      const order = laneOrderAfterDrop(lanes.map((lane) => lane.key), hiddenLanes.map((lane) => lane.key), active.slice(9), target);
      if (order) settings.setGroupBy({ ...view.groupBy!, order });
      return;
    }
    if (db.readOnly) {
      showNotice(READ_ONLY);
      return;
    }
    const measured = cardTarget(event);
    if (!measured) return;
    // The place shown is where the card lands: the mark itself pushed the cards below it down.
    const shown = preview && { ...measured, to: preview.lane, overCard: laneCards(preview.lane)[preview.index] ?? null, below: false };
    const { from, to, overCard, below } = shown ?? measured;
    const rowId = active.slice(5);
    const row = snapshot.rows.get(rowId);
    const people = property && row && Array.isArray(row.cells[property.id]) ? (row.cells[property.id] as string[]) : [];
    const move = resolveCardDrop(
      { groupType: property!.type, sorted, rowId, from, to, fromCards: laneCards(from), toCards: laneCards(to), over: overCard, below, people },
      property!.id,
    );
    if (move) db.actions.moveCard({ viewId: view.id, ...move });
  }

  function onKeyDown(event: KeyboardEvent) {
    const target = event.target as HTMLElement;
    if (target.closest('input,textarea,[contenteditable="true"]')) return;
    if (!(event.ctrlKey || event.metaKey) || event.altKey || event.key.toLowerCase() !== 'z' || db.readOnly) return;
    event.preventDefault();
    if (event.shiftKey) db.actions.redo();
    else db.actions.undo();
  }

  const draggedRow = dragging?.startsWith('card:') ? snapshot.rows.get(dragging.slice(5)) : undefined;
  return (
    <div onKeyDown={onKeyDown} tabIndex={-1} className="flex min-h-0 flex-col outline-none" data-board-view={view.id}>
      {hiddenLanes.length > 0 && (
        <div className="py-1">
          <DropdownMenu
            trigger={
              <button type="button" className="rounded px-2 py-1 text-sm hover:bg-black/5">
                Hidden groups {hiddenLanes.length}
              </button>
            }
            entries={hiddenLanes.map((group) => ({
              key: group.key,
              label: 'Show ' + group.label,
              hint: String(group.rowIds.length),
              onSelect: () => settings.setGroupBy({ ...view.groupBy!, hidden: [...hidden].filter((key) => key !== group.key) }),
            }))}
          />
        </div>
      )}
      <DndContext sensors={sensors} collisionDetection={detectTarget} onDragStart={onDragStart} onDragMove={onDragMove} onDragEnd={onDragEnd} onDragCancel={() => {
        setDragging(null);
        setPreview(null);
      }}>
        <SortableContext items={lanes.map((lane) => laneDragId(lane.key))} strategy={horizontalListSortingStrategy}>
        <div className="flex min-h-0 flex-1 gap-3 overflow-x-auto pb-2" data-board-lanes="">
          {lanes.map((group, index) => (
            <Lane
              key={group.key}
              group={group}
              property={property}
              view={view}
              eager={index < EAGER_LANES}
              holdsDrag={Boolean(draggedRow && group.rowIds.includes(draggedRow.id)) || group.rowIds.includes(editingTitle ?? '')}
              limit={limits[group.key] ?? CARD_STEP}
              onMore={() => setLimits((current) => ({ ...current, [group.key]: raiseLimit(current[group.key] ?? CARD_STEP) }))}
              visible={visible.map((column) => column.property)}
              sorted={sorted}
              dragging={dragging}
              editingTitle={editingTitle}
              onTitleDone={() => setEditingTitle(null)}
              onNewCard={() => newCard(group)}
              onHide={() => settings.setGroupBy({ ...view.groupBy!, hidden: [...hidden, group.key] })}
              previewAt={preview?.lane === group.key ? preview.index : null}
            />
          ))}
        </div>
        </SortableContext>
        <DragOverlay dropAnimation={{ duration: 160, easing: 'cubic-bezier(0.2, 0, 0, 1)' }}>
          {draggedRow ? <CardBody row={draggedRow} visible={visible.map((column) => column.property)} /> : null}
        </DragOverlay>
      </DndContext>
    </div>
  );
}

function PickGrouping({ view, gone }: { view: ViewRecord; gone: boolean }) {
  const { actions, readOnly } = useDatabase();
  const { properties } = useSnapshot();
  const settings = useViewSettings(view);
  const groupable = properties.filter((property) => GROUPABLE_TYPES.has(property.type));
  return (
    <div className="flex flex-col items-start gap-2 p-6" data-board-pick="">
      <p>{gone ? 'The property this board was grouped by is gone. Pick another to see your cards in columns.' : 'Pick a property to group this board by.'}</p>
      {groupable.length > 0 ? (
        <select aria-label="Group by…" defaultValue="" onChange={(event) => event.target.value && settings.setGroupBy({ propId: event.target.value })}>
          <option value="" disabled>
            Group by…
          </option>
          {groupable.map((property) => (
            <option key={property.id} value={property.id}>
              {property.name}
            </option>
          ))}
        </select>
      ) : (
        <button type="button" disabled={readOnly} onClick={() => actions.createGroupProperty(view.id)}>
          Create a Status property
        </button>
      )}
    </div>
  );
}

interface LaneProps {
  group: RowGroup;
  property: PropertyRecord;
  view: ViewRecord;
  eager: boolean;
  holdsDrag: boolean;
  limit: number;
  onMore: () => void;
  visible: PropertyRecord[];
  sorted: boolean;
  dragging: string | null;
  editingTitle: string | null;
  onTitleDone: () => void;
  onNewCard: () => void;
  onHide: () => void;
  /** Where a card dragged in from another lane would land, as an index among this lane's cards. */
  previewAt: number | null;
}

/** Far lanes stay empty spaces until they come within 10,000 pixels vertically or 600 sideways of the view. */
function useNear(eager: boolean) {
  const ref = useRef<HTMLElement | null>(null);
  const [near, setNear] = useState(eager || typeof IntersectionObserver === 'undefined');
  useEffect(() => {
    if (near || !ref.current) return;
    const observer = new IntersectionObserver((entries) => entries.some((entry) => entry.isIntersecting) && setNear(true), { rootMargin: '10000px 600px' });
    observer.observe(ref.current);
    return () => observer.disconnect();
  }, [near]);
  return { ref, near };
}

function Lane({ group, property, view, eager, holdsDrag, limit, onMore, visible, sorted, dragging, editingTitle, onTitleDone, onNewCard, onHide, previewAt }: LaneProps) {
  const db = useDatabase();
  const { ref, near } = useNear(eager);
  const body = useDroppable({ id: laneId(group.key), data: { lane: group.key } });
  const handle = useSortable({ id: laneDragId(group.key), data: { lane: group.key } });
  const shift = handle.transform ? `translate3d(${Math.round(handle.transform.x)}px, 0, 0)` : undefined;
  const { shown, more } = laneShown(group.rowIds.length, limit);
  const draws = near || holdsDrag;
  const optionLane = (property.type === 'select' || property.type === 'status') && property.options.some((option) => option.id === group.key);
  const option = property.options.find((candidate) => candidate.id === group.key);
  const over = previewAt !== null || (body.isOver && dragging?.startsWith('card:'));
  return (
    <section
      ref={(element) => {
        ref.current = element;
        handle.setNodeRef(element);
      }}
      aria-label={group.label}
      data-lane={group.key}
      className={`flex max-h-full shrink-0 flex-col rounded-lg bg-black/[0.03] ${over ? 'ring-2 ring-blue-400' : ''}`}
      style={{ width: LANE_WIDTH, transform: shift, transition: handle.transition, opacity: handle.isDragging ? 0.4 : undefined }}
    >
      <header className="flex items-center gap-1 px-2 py-1">
        <span ref={handle.setActivatorNodeRef} {...handle.listeners} {...handle.attributes} role="button" aria-label={'Drag the ' + group.label + ' column'} className="cursor-grab px-0.5 opacity-40">
          ⋮⋮
        </span>
        {option ? <OptionChip option={option} /> : <span className="font-medium">{group.label}</span>}
        <span className="text-sm opacity-60">{group.rowIds.length}</span>
        <span className="ml-auto" />
        <DropdownMenu
          trigger={
            <button type="button" aria-label={'Menu of the ' + group.label + ' column'} className="px-1 opacity-60 hover:opacity-100">
              …
            </button>
          }
          entries={[
            ...(optionLane && !db.readOnly
              ? [
                  {
                    key: 'name',
                    label: 'Group name',
                    onSelect: () => {
                      const name = window.prompt('Group name', group.label);
                      if (name && name.trim() !== '') db.actions.renameOption(property.id, group.key, name.trim());
                    },
                  },
                  {
                    kind: 'submenu' as const,
                    key: 'color',
                    label: 'Group color',
                    entries: COLOR_NAMES.map((color) => ({
                      key: color,
                      label: colorLabel(color),
                      hint: option?.color === color ? '✓' : undefined,
                      onSelect: () => void db.actions.recolorOption(property.id, group.key, color),
                    })),
                  },
                ]
              : []),
            { key: 'hide', label: 'Hide group', onSelect: onHide },
          ]}
        />
        <button type="button" aria-label={'New card in ' + group.label} disabled={db.readOnly} title={db.readOnlyHint ?? undefined} onClick={onNewCard} className="px-1 opacity-60 hover:opacity-100 disabled:opacity-30">
          +
        </button>
      </header>
      <div ref={body.setNodeRef} className="flex min-h-12 flex-col gap-2 overflow-y-auto px-2 pb-2" data-lane-body={group.key}>
        {draws ? (
          withPreview(
            group.rowIds.slice(0, shown).map((rowId) => (
              <Card key={rowId} rowId={rowId} lane={group.key} visible={visible} sorted={sorted} editingTitle={editingTitle === rowId} onTitleDone={onTitleDone} />
            )),
            previewAt === null ? null : Math.min(previewAt, shown),
          )
        ) : (
          <div style={{ height: shown * CARD_SPACE }} aria-hidden="true" />
        )}
        {more > 0 && (
          <button type="button" onClick={onMore} className="rounded px-2 py-1 text-sm hover:bg-black/5">
            {loadMoreLabel(more)}
          </button>
        )}
        <button
          type="button"
          aria-label={'New card at the bottom of ' + group.label}
          disabled={db.readOnly}
          title={db.readOnlyHint ?? undefined}
          onClick={onNewCard}
          className="rounded px-2 py-1 text-left text-sm opacity-60 hover:bg-black/5 disabled:opacity-30"
        >
          + New
        </button>
      </div>
    </section>
  );
}

/** The lane's cards with the dragged card's would-be place marked among them. */
function withPreview(cards: ReactNode[], at: number | null): ReactNode[] {
  if (at === null) return cards;
  const place = <div key="drop-preview" data-drop-preview="" aria-hidden="true" className="h-16 shrink-0 rounded-md border-2 border-dashed border-blue-400/70 bg-blue-400/10" />;
  return [...cards.slice(0, at), place, ...cards.slice(at)];
}

function CardBody({ row, visible }: { row: RowRecord; visible: PropertyRecord[] }) {
  const snapshot = useSnapshot();
  const title = snapshot.properties.find((property) => property.type === 'title');
  const text = title ? normalizeCell(title, row.cells[title.id], row) : null;
  return (
    <div className="rounded-md border border-black/10 bg-white p-2 text-sm shadow-sm dark:bg-neutral-900">
      <p className="font-medium">
        {row.icon && <span className="mr-1">{row.icon}</span>}
        {typeof text === 'string' && text !== '' ? text : <span className="opacity-50">Untitled</span>}
      </p>
      {visible.map((property) => {
        const value = normalizeCell(property, row.cells[property.id], row);
        if (property.type !== 'checkbox' && (value === null || value === undefined)) return null;
        return (
          <div key={property.id} className="whitespace-pre-wrap break-words">
            <CellDisplay property={property} row={row} readOnly />
          </div>
        );
      })}
    </div>
  );
}

function Card({ rowId, lane, visible, sorted, editingTitle, onTitleDone }: { rowId: string; lane: string; visible: PropertyRecord[]; sorted: boolean; editingTitle: boolean; onTitleDone: () => void }) {
  const db = useDatabase();
  const snapshot = useSnapshot();
  const row = snapshot.rows.get(rowId);
  const drag = useDraggable({ id: cardId(rowId), data: { lane } });
  const drop = useDroppable({ id: cardId(rowId), data: { lane, rowId } });
  if (!row) return null;
  return (
    <article
      ref={(element) => {
        drag.setNodeRef(element);
        drop.setNodeRef(element);
      }}
      data-card={rowId}
      tabIndex={0}
      aria-label={cardTitle(row, snapshot.properties) || 'Untitled'}
      style={{ opacity: drag.isDragging ? 0.4 : 1 }}
      className="relative"
      onClick={(event) => {
        if ((event.target as HTMLElement).closest('a,button,input,[data-card-handle]')) return;
        db.openRow(rowId);
      }}
      onKeyDown={(event) => {
        if (event.key === 'Enter' && event.target === event.currentTarget) db.openRow(rowId);
      }}
      {...drag.listeners}
    >
      {editingTitle ? <CardTitleField row={row} onDone={onTitleDone} /> : <CardBody row={row} visible={visible} />}
      <span
        data-card-handle=""
        {...drag.attributes}
        role="button"
        aria-label="Drag card"
        title={sorted ? 'Remove sorts to reorder within a column' : 'Drag card'}
        className="absolute right-1 top-1 cursor-grab px-0.5 text-xs opacity-40"
      >
        ⋮⋮
      </span>
    </article>
  );
}

function cardTitle(row: RowRecord, properties: readonly PropertyRecord[]): string {
  const title = properties.find((property) => property.type === 'title');
  const value = title ? row.cells[title.id] : undefined;
  return typeof value === 'string' ? value : '';
}

function CardTitleField({ row, onDone }: { row: RowRecord; onDone: () => void }) {
  const db = useDatabase();
  const snapshot = useSnapshot();
  const title = snapshot.properties.find((property) => property.type === 'title');
  const before = cardTitle(row, snapshot.properties);
  return (
    <OnceField
      contained
      initial={before}
      aria-label="Card title"
      placeholder="Untitled"
      onCommit={(text) => {
        if (title && text.trim() !== before) db.actions.setCell(row.id, title.id, text.trim() || null);
      }}
      onDone={onDone}
      className="w-full rounded border border-blue-500 bg-white px-2 py-1 text-sm dark:bg-neutral-900"
    />
  );
}
