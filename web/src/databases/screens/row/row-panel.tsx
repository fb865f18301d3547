// A row opened in a panel beside (or over) its database: header actions, the title, the properties and the row's
// page in the block editor. Escape closes it; Mod-[ and Mod-] step through the rows in the view's order.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { normalizeCell } from '../../cells';
import { READ_ONLY_TYPES, type PropertyRecord, type RowRecord } from '../../layout';
import { viewColumns, type ViewRecord } from '../../views';
import { PageEditor } from '../../../editor/page-editor';
import { useWorkspace } from '../../../workspaces/workspace-provider';
import { useDatabase, useSnapshot } from '../database-context';
import { CellDisplay } from '../table/cell-display';
import { editorFor } from '../table/cell-editors';
import { stepRow } from './row-order';
import { useHeldDoc } from '../use-documents';

export const PAGE_LOAD_FAILED = "This row's page can't be opened right now.";

export const PANEL_DESCRIPTION = 'The row\u2019s properties and its page. Escape closes it.';
/** The title is stored this long after the last keystroke. */
const TITLE_DELAY = 400;

export interface RowPanelProps {
  rowId: string;
  view: ViewRecord;
  /** The rows in the view's order, each once. */
  order: readonly string[];
  onOpen: (rowId: string) => void;
  onClose: () => void;
  onOpenAsPage: (rowId: string) => void;
}

const isMod = (event: KeyboardEvent) => (event.ctrlKey || event.metaKey) && !event.altKey;

export function RowPanel({ rowId, view, order, onOpen, onClose, onOpenAsPage }: RowPanelProps) {
  const db = useDatabase();
  const snapshot = useSnapshot();
  const row = snapshot.rows.get(rowId);
  const panel = useRef<HTMLDivElement>(null);
  useEffect(() => panel.current?.focus({ preventScroll: true }), [rowId]);
  if (!row) return null;
  const step = (by: -1 | 1) => {
    const next = stepRow(order, rowId, by);
    if (next) onOpen(next);
  };
  function onKeyDown(event: KeyboardEvent) {
    if (event.key === 'Escape' && !event.defaultPrevented) {
      event.preventDefault();
      onClose();
    } else if (isMod(event) && (event.key === '[' || event.key === ']')) {
      event.preventDefault();
      step(event.key === '[' ? -1 : 1);
    }
  }
  return (
    <aside
      ref={panel}
      role="dialog"
      aria-label={rowTitle(row, snapshot.properties) || 'Untitled'}
      aria-description={PANEL_DESCRIPTION}
      tabIndex={-1}
      onKeyDown={onKeyDown}
      data-row-panel={rowId}
      className="fixed bottom-0 right-0 top-0 z-40 flex w-[min(640px,100vw)] flex-col overflow-y-auto border-l border-black/10 bg-white p-4 shadow-xl outline-none dark:bg-neutral-950"
    >
      <header className="mb-3 flex items-center gap-2 text-sm">
        <button type="button" onClick={() => onOpenAsPage(rowId)}>
          Open as page
        </button>
        <button type="button" aria-label="Previous row" onClick={() => step(-1)}>
          ↑
        </button>
        <button type="button" aria-label="Next row" onClick={() => step(1)}>
          ↓
        </button>
        <span className="ml-auto" />
        {!db.readOnly && (
          <button
            type="button"
            onClick={() => {
              if (db.actions.trashRows([rowId])) onClose();
            }}
          >
            Delete row
          </button>
        )}
        <button type="button" aria-label="Close" onClick={onClose}>
          ×
        </button>
      </header>
      <RowTitle key={rowId} row={row} />
      <RowProperties row={row} view={view} />
      <RowPage rowId={rowId} />
    </aside>
  );
}

function rowTitle(row: RowRecord, properties: readonly PropertyRecord[]): string {
  const title = properties.find((property) => property.type === 'title');
  const value = title ? row.cells[title.id] : undefined;
  return typeof value === 'string' ? value : '';
}

function RowTitle({ row }: { row: RowRecord }) {
  const db = useDatabase();
  const snapshot = useSnapshot();
  const title = snapshot.properties.find((property) => property.type === 'title');
  const [text, setText] = useState(() => rowTitle(row, snapshot.properties));
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const store = (value: string) => {
    clearTimeout(timer.current);
    if (title && value !== rowTitle(row, snapshot.properties)) db.actions.setCell(row.id, title.id, value.trim() === '' ? null : value);
  };
  return (
    <input
      aria-label="Row title"
      placeholder="Untitled"
      value={text}
      readOnly={db.readOnly}
      onChange={(event) => {
        const value = event.target.value.replace(/[\r\n]+/g, ' ');
        setText(value);
        clearTimeout(timer.current);
        timer.current = setTimeout(() => store(value), TITLE_DELAY);
      }}
      onBlur={() => store(text)}
      onKeyDown={(event) => {
        if ((event.key === 'Enter' || event.key === 'ArrowDown') && !event.shiftKey && !isMod(event) && !event.altKey) store(text);
      }}
      className="mb-3 w-full bg-transparent text-2xl font-bold outline-none"
    />
  );
}

function RowProperties({ row, view }: { row: RowRecord; view: ViewRecord }) {
  const db = useDatabase();
  const snapshot = useSnapshot();
  const [more, setMore] = useState(false);
  const [editing, setEditing] = useState<string | null>(null);
  const columns = viewColumns(snapshot.properties, view).filter((column) => column.property.type !== 'title');
  const shown = columns.filter((column) => column.visible);
  const rest = columns.filter((column) => !column.visible);
  const line = (property: PropertyRecord) => {
    const writable = !db.readOnly && !READ_ONLY_TYPES.has(property.type);
    const Editor = editorFor(property);
    const open = () => {
      if (!writable) return;
      if (property.type === 'checkbox') db.actions.setCell(row.id, property.id, normalizeCell(property, row.cells[property.id], row) !== true);
      else setEditing(property.id);
    };
    return (
      <div key={property.id} className="relative flex min-h-8 items-center gap-2 text-sm" data-row-property={property.id}>
        <span className="w-40 shrink-0 opacity-70">{property.name}</span>
        {editing === property.id ? (
          <div className="relative flex-1">
            <Editor
              property={property}
              row={row}
              initial=""
              onCommit={(value) => {
                db.actions.setCell(row.id, property.id, value);
                setEditing(null);
              }}
              onCancel={() => setEditing(null)}
            />
          </div>
        ) : (
          <div
            role="button"
            tabIndex={writable ? 0 : -1}
            aria-label={property.name}
            className="min-h-6 flex-1 rounded px-1 hover:bg-black/5"
            onClick={(event) => !(event.target as HTMLElement).closest('a,input') && open()}
            onKeyDown={(event) => {
              if (event.key === 'Enter' || event.key === ' ') {
                event.preventDefault();
                open();
              }
            }}
          >
            <CellDisplay property={property} row={row} readOnly={!writable} onToggle={open} />
          </div>
        )}
      </div>
    );
  };
  return (
    <section aria-label="Properties" className="mb-4 flex flex-col gap-1">
      {shown.map((column) => line(column.property))}
      {rest.length > 0 && (
        <button type="button" className="self-start text-sm opacity-70" onClick={() => setMore(!more)}>
          {more ? 'Hide extra properties' : `${rest.length} more ${rest.length === 1 ? 'property' : 'properties'}`}
        </button>
      )}
      {more && rest.map((column) => line(column.property))}
    </section>
  );
}

/** The row's own page, in the block editor. */
function RowPage({ rowId }: { rowId: string }) {
  const { docs, workspaceId } = useWorkspace();
  const { readOnly } = useDatabase();
  const doc = useHeldDoc(() => docs.openPage(rowId), workspaceId + ':' + rowId, PAGE_LOAD_FAILED);
  if (doc && 'error' in doc) return <p role="alert">{doc.error}</p>;
  if (!doc) return <div aria-busy="true" className="h-24" />;
  return <PageEditor key={rowId} doc={doc} pageKey={workspaceId + ':' + rowId} readOnly={readOnly} />;
}
