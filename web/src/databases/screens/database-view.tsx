// The part of a database page and an inline block that they share: the tabs of views with the view menu, the
// toolbar, and the shown view drawn as a table or a board.
import { useMemo, useState } from 'react';
import { createPortal } from 'react-dom';
import { queryView } from '../query';
import type { RowGroup } from '../groups';
import { NONE_GROUP, type ViewRecord, type ViewType } from '../views';
import { DropdownMenu } from '../../ui/dropdown-menu';
import { useDatabase, useSnapshot } from './database-context';
import { BoardView } from './board/board-view';
import { FilterMenu, GroupMenu, PropertiesMenu, SortMenu } from './menus/toolbar-menus';
import { TableView } from './table/table-view';
import { RowPanel } from './row/row-panel';
import { viewRowOrder } from './row/row-order';
import { NewRowMenu, RowTemplatesMenu } from './templates/templates-menu';
import { copyTemplatePage } from './templates/template-page';
import { dayInZone } from '../dates';
import { useWorkspace } from '../../workspaces/workspace-provider';
import type { DatabaseSnapshot } from '../snapshot';
import type { DatabaseContextValue } from './database-context';

const LAYOUT_NAMES: Record<ViewType, string> = { table: 'Table', kanban: 'Board' };

export interface DatabaseViewProps {
  /** The view to show; the first one when unknown. */
  viewId?: string;
  onViewChange?: (viewId: string) => void;
  /** The inline block's height limit. */
  maxHeight?: number;
  /** Extra toolbar buttons ("Open as full page" on a block). */
  extraTools?: React.ReactNode;
  /** The row open in the panel, and how the panel opens another, closes, or opens its row as a page. */
  openRowId?: string;
  onRowPanel?: (rowId: string | null) => void;
  onOpenAsPage?: (rowId: string) => void;
  /** Opens the row's own route. */
  onFullPage?: (rowId: string) => void;
  /** Opens a row template's editor; without it the toolbar offers no templates. */
  onOpenTemplate?: (templateId: string) => void;
}

/** The value a new row in a group carries. */
export function groupCells(view: ViewRecord, group: RowGroup | undefined, userId: string, types: Map<string, string>): Record<string, unknown> | undefined {
  if (!group || !view.groupBy || group.key === NONE_GROUP) return undefined;
  const propId = view.groupBy.propId;
  switch (types.get(propId)) {
    case 'select':
    case 'status':
      return { [propId]: group.key };
    case 'person':
      return { [propId]: [group.key === 'me' ? userId : group.key] };
    case 'checkbox':
      return group.key === 'checked' ? { [propId]: true } : undefined;
    default:
      return undefined;
  }
}

/** The shown view: the one asked for, else the first, with this screen's edits on top. */
export function shownView(snapshot: DatabaseSnapshot, db: DatabaseContextValue, wanted: string | undefined): ViewRecord | undefined {
  const stored = snapshot.views.find((view) => view.id === wanted) ?? snapshot.views[0];
  return stored ? db.localEdits.apply(stored) : undefined;
}

/** The view's rows and groups as this screen shows them. */
const NO_ROWS: readonly string[] = [];

export function useViewResult(view: ViewRecord | undefined, pinned: readonly string[] = NO_ROWS, search?: string | null) {
  const db = useDatabase();
  const snapshot = useSnapshot();
  return useMemo(
    () =>
      view
        ? queryView(
            snapshot,
            view,
            { userId: db.userId, locale: db.locale, timeZone: db.timeZone, now: Date.now(), userName: (id) => db.userName(id) },
            { pinned: [...pinned], search: search ?? undefined },
          )
        : { rows: [] },
    [snapshot, view, db, pinned, search],
  );
}

export function DatabaseView({ viewId, onViewChange, maxHeight, extraTools, openRowId, onRowPanel, onOpenAsPage, onFullPage, onOpenTemplate }: DatabaseViewProps) {
  const db = useDatabase();
  const snapshot = useSnapshot();
  const { docs } = useWorkspace();
  const [chosen, setChosen] = useState<string | undefined>(viewId);
  const [search, setSearch] = useState<string | null>(null);
  const [pinned, setPinned] = useState<string[]>([]);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [focusRow, setFocusRow] = useState<string | null>(null);
  const wanted = viewId ?? chosen;
  const view = shownView(snapshot, db, wanted);
  const show = (id: string) => {
    setChosen(id);
    onViewChange?.(id);
  };
  const result = useViewResult(view, pinned, search);
  if (!view) return <p className="p-4 opacity-70">This database has no views.</p>;
  const types = new Map(snapshot.properties.map((property) => [property.id, property.type]));

  /** A new row: from the default template unless one is chosen, or blank for null. */
  const addRow = (group?: RowGroup, chosenTemplate?: string | null) => {
    const cells = groupCells(view, group, db.userId, types);
    const template = chosenTemplate === undefined ? snapshot.defaultTemplateId : chosenTemplate;
    const day = dayInZone(Date.now(), db.timeZone);
    const id = template
      ? db.actions.addRowFromTemplate(template, day, cells ? { cells } : {})
      : db.actions.addRow(cells ? { cells } : {});
    // The row stands without its template's page when that cannot be copied: its own page stays empty.
    if (id !== undefined && template) void copyTemplatePage(docs, template, id, day).catch(() => undefined);
    if (id !== undefined) {
      setPinned((current) => [...current, id]);
      setFocusRow(id);
    }
    return id;
  };

  const viewEntries = (target: ViewRecord) => [
    { key: 'rename', label: 'Rename', onSelect: () => setRenaming(target.id) },
    { kind: 'label' as const, key: 'layout', label: 'Layout' },
    ...(['table', 'kanban'] as const).map((type) => ({
      key: 'layout-' + type,
      label: LAYOUT_NAMES[type],
      hint: target.type === type ? '✓' : undefined,
      onSelect: () => void db.actions.setViewType(target.id, type),
    })),
    ...(target.type === 'table'
      ? [{ kind: 'checkbox' as const, key: 'wrap', label: 'Wrap cells', checked: target.wrap === true, onCheckedChange: (on: boolean) => void db.actions.setWrap(target.id, on) }]
      : []),
    {
      key: 'duplicate',
      label: 'Duplicate',
      onSelect: () => {
        const id = db.actions.duplicateView(target.id);
        if (id) show(id);
      },
    },
    ...(snapshot.views.length > 1
      ? [
          {
            key: 'delete',
            label: 'Delete view',
            destructive: true,
            onSelect: () => {
              if (window.confirm('Delete the “' + target.name + '” view?\n' + "The rows stay in the database; only this view's layout, filter and sorts are removed.")) {
                db.actions.deleteView(target.id);
              }
            },
          },
        ]
      : []),
  ];

  return (
    <div className="flex min-h-0 flex-col" data-database={db.dbId}>
      <div className="flex flex-wrap items-center gap-1 border-b border-black/10 pb-1">
        <div role="tablist" aria-label="Views" className="flex items-center gap-1">
          {snapshot.views.map((candidate) =>
            candidate.id === view.id && !db.readOnly ? (
              <DropdownMenu
                key={candidate.id}
                trigger={
                  <button type="button" role="tab" aria-selected="true" title="Click for view options" className="rounded bg-black/5 px-2 py-1 text-sm font-medium">
                    {candidate.name || LAYOUT_NAMES[candidate.type]}
                  </button>
                }
                entries={viewEntries(candidate)}
              />
            ) : (
              <button key={candidate.id} type="button" role="tab" aria-selected={candidate.id === view.id} onClick={() => show(candidate.id)} className="rounded px-2 py-1 text-sm hover:bg-black/5">
                {candidate.name || LAYOUT_NAMES[candidate.type]}
              </button>
            ),
          )}
          {!db.readOnly && (
            <DropdownMenu
              trigger={
                <button type="button" aria-label="Add a view" className="rounded px-2 py-1 text-sm opacity-70 hover:bg-black/5">
                  +
                </button>
              }
              entries={(['table', 'kanban'] as const).map((type) => ({
                key: type,
                label: LAYOUT_NAMES[type],
                onSelect: () => {
                  const id = db.actions.addView({ name: LAYOUT_NAMES[type], type, after: view.id });
                  if (id) show(id);
                },
              }))}
            />
          )}
        </div>
        <div role="toolbar" aria-label="View tools" className="ml-auto flex items-center gap-1">
          <FilterMenu view={view} />
          <SortMenu view={view} />
          <GroupMenu view={view} groups={result.groups} />
          <PropertiesMenu view={view} />
          {search === null ? (
            <button type="button" className="rounded px-2 py-1 text-sm hover:bg-black/5" onClick={() => setSearch('')}>
              Search rows
            </button>
          ) : (
            <span className="flex items-center gap-1">
              <input
                autoFocus
                aria-label="Search rows"
                placeholder="Type to search…"
                value={search}
                onChange={(event) => setSearch(event.target.value)}
                onKeyDown={(event) => event.key === 'Escape' && setSearch(null)}
                className="w-40 rounded border border-black/10 px-1 text-sm"
              />
              <button type="button" aria-label="Clear search" onClick={() => setSearch('')}>
                ×
              </button>
            </span>
          )}
          {extraTools}
          {onOpenTemplate && <RowTemplatesMenu openTemplate={onOpenTemplate} />}
          {onOpenTemplate ? (
            <NewRowMenu addRow={(template) => addRow(undefined, template)} openTemplate={onOpenTemplate} />
          ) : (
            <button type="button" disabled={db.readOnly} title={db.readOnlyHint ?? undefined} onClick={() => addRow()} className="rounded bg-blue-600 px-2 py-1 text-sm text-white disabled:opacity-40">
              New row
            </button>
          )}
        </div>
      </div>
      {openRowId && onRowPanel && (
        <RowPanel
          rowId={openRowId}
          view={view}
          order={viewRowOrder(result)}
          onOpen={(rowId) => onRowPanel(rowId)}
          onClose={() => onRowPanel(null)}
          onOpenAsPage={(rowId) => onOpenAsPage?.(rowId)}
          onFullPage={onFullPage}
        />
      )}
      {renaming && <RenameViewDialog view={snapshot.views.find((candidate) => candidate.id === renaming)} onClose={() => setRenaming(null)} />}
      {view.type === 'kanban' ? (
        <BoardView view={view} result={result} addRow={addRow} />
      ) : (
        <TableView view={view} result={result} addRow={addRow} maxHeight={maxHeight} focusRowId={focusRow} onFocused={() => setFocusRow(null)} />
      )}
    </div>
  );
}

function RenameViewDialog({ view, onClose }: { view?: ViewRecord; onClose: () => void }) {
  const { actions } = useDatabase();
  const [name, setName] = useState(view?.name ?? '');
  if (!view) return null;
  // In the body: a database drawn inside a page would place a fixed dialog against the page's scroller.
  return createPortal(
    <div role="dialog" aria-label="Rename view" className="fixed left-1/2 top-24 z-50 w-80 -translate-x-1/2 rounded-lg border border-black/10 bg-white p-3 text-sm shadow-xl dark:bg-neutral-900">
      <h2 className="font-semibold">Rename view</h2>
      <p className="opacity-70">Views are listed as tabs above the table.</p>
      <form
        onSubmit={(event) => {
          event.preventDefault();
          if (name.trim() === '') return;
          actions.renameView(view.id, name.trim());
          onClose();
        }}
      >
        <input autoFocus aria-label="View name" value={name} onChange={(event) => setName(event.target.value)} className="my-2 w-full rounded border border-black/10 px-2 py-1" />
        <div className="flex justify-end gap-2">
          <button type="button" onClick={onClose}>
            Cancel
          </button>
          <button type="submit" disabled={name.trim() === ''}>
            Save
          </button>
        </div>
      </form>
    </div>,
    document.body,
  );
}
