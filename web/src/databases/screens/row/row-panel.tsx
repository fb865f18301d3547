// A row opened in a panel beside (or over) its database: header actions, the title, the properties and the row's
// page in the block editor. Escape closes it; Mod-[ and Mod-] step through the rows in the view's order.
import { useEffect, useRef, useState, useSyncExternalStore, type KeyboardEvent, type ReactNode } from 'react';
import type * as Y from 'yjs';
import { TextSelection } from '@tiptap/pm/state';
import type { PageEditor as EditorInstance } from '../../../editor/core/create-editor';
import { normalizeCell } from '../../cells';
import { READ_ONLY_TYPES, type PropertyRecord, type RowRecord } from '../../layout';
import { viewColumns, type ViewRecord } from '../../views';
import { PageEditor } from '../../../editor/page-editor';
import { useWorkspace } from '../../../workspaces/workspace-provider';
import { useDatabase, useSnapshot } from '../database-context';
import { CellDisplay } from '../table/cell-display';
import { editorFor, type CellTarget } from '../table/cell-editors';
import { stepRow } from './row-order';
import { useHeldDoc } from '../use-documents';
import { usePeekMode } from './peek-mode';
import { CoverBand, CoverMenu, IconMenu } from './row-look';
import { DropdownMenu } from '../../../ui/dropdown-menu';
import { isEmptyPage } from '../../../editor/edits';
import { dayInZone } from '../../dates';
import { TYPE_LABELS } from '../labels';
import { propertyTypeEntries } from '../menus/property-types';
import { copyTemplatePage } from '../templates/template-page';
import { UNTITLED_TEMPLATE } from '../templates/templates-menu';

export const PAGE_LOAD_FAILED = "This row's page can't be opened right now.";

export const PANEL_DESCRIPTION = "The row's properties and its page. Escape closes it.";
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
  /** Opens the row's own route ("Full page"). */
  onFullPage?: (rowId: string) => void;
  /** "page" on the row's route; otherwise a panel beside or over the database, as chosen on this device. */
  layout?: 'panel' | 'page';
}

/** At most this many templates are offered on an empty row. */
const OFFERED_TEMPLATES = 4;

const PANEL_CLASS = {
  side: 'fixed bottom-0 right-0 top-0 z-40 w-[min(640px,100vw)] border-l',
  center: 'fixed left-1/2 top-[6vh] z-40 max-h-[88vh] w-[min(860px,96vw)] -translate-x-1/2 rounded-xl border',
  page: 'mx-auto h-full w-full max-w-3xl',
};

const isMod = (event: KeyboardEvent) => (event.ctrlKey || event.metaKey) && !event.altKey;

export function RowPanel({ rowId, view, order, onOpen, onClose, onOpenAsPage, onFullPage, layout = 'panel' }: RowPanelProps) {
  const db = useDatabase();
  const snapshot = useSnapshot();
  const row = snapshot.rows.get(rowId);
  const panel = useRef<HTMLDivElement>(null);
  const [peek, setPeek] = usePeekMode();
  const body = useRef<EditorInstance | null>(null);
  const shape = layout === 'page' ? 'page' : peek;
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
    <>
    {shape === 'center' && <div aria-hidden="true" className="fixed inset-0 z-30 bg-black/30" onClick={onClose} />}
    <aside
      ref={panel}
      role={shape === 'page' ? 'main' : 'dialog'}
      aria-label={rowTitle(row, snapshot.properties) || 'Untitled'}
      aria-description={shape === 'page' ? undefined : PANEL_DESCRIPTION}
      tabIndex={-1}
      onKeyDown={onKeyDown}
      data-row-panel={rowId}
      data-peek={shape}
      className={`${PANEL_CLASS[shape]} flex flex-col overflow-y-auto border-black/10 bg-white p-4 shadow-xl outline-none dark:bg-neutral-950`}
    >
      <CoverBand cover={row.cover} />
      <header className="mb-3 flex items-center gap-2 text-sm">
        <button type="button" onClick={() => onOpenAsPage(rowId)}>
          Open as page
        </button>
        <DropdownMenu
          trigger={<button type="button">Open rows in…</button>}
          entries={[
            { key: 'side', label: 'Side peek', hint: peek === 'side' ? '✓' : undefined, onSelect: () => setPeek('side') },
            { key: 'center', label: 'Center peek', hint: peek === 'center' ? '✓' : undefined, onSelect: () => setPeek('center') },
            ...(onFullPage ? [{ key: 'page', label: 'Full page', onSelect: () => onFullPage(rowId) }] : []),
          ]}
        />
        {onFullPage && layout !== 'page' && (
          <button type="button" onClick={() => onFullPage(rowId)}>
            Full page
          </button>
        )}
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
        {!db.readOnly && (
          <>
            <IconMenu icon={row.icon} onIcon={(icon) => void db.actions.setRowIcon(rowId, icon)} />
            <CoverMenu cover={row.cover} onCover={(cover) => void db.actions.setRowCover(rowId, cover)} />
          </>
        )}
        {layout !== 'page' && (
          <button type="button" aria-label="Close" onClick={onClose}>
            ×
          </button>
        )}
      </header>
      {row.icon && (
        <span className="text-4xl" data-row-icon="">
          {row.icon}
        </span>
      )}
      <RowTitle key={rowId} row={row} onEnter={() => focusStart(body.current)} />
      <RowProperties row={row} view={view} />
      <RowPage rowId={rowId} onEditor={(editor) => (body.current = editor)} />
    </aside>
    </>
  );
}

function rowTitle(row: RowRecord, properties: readonly PropertyRecord[]): string {
  const title = properties.find((property) => property.type === 'title');
  const value = title ? row.cells[title.id] : undefined;
  return typeof value === 'string' ? value : '';
}

function RowTitle({ row, onEnter }: { row: RowRecord; onEnter: () => void }) {
  const db = useDatabase();
  const snapshot = useSnapshot();
  const title = snapshot.properties.find((property) => property.type === 'title');
  const stored = rowTitle(row, snapshot.properties);
  const [text, setText] = useState(stored);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  // Typed and not yet stored: the field keeps what was typed; otherwise it follows the stored title (a template,
  // an undo, another tab), and leaving it stores nothing.
  const typed = useRef(false);
  useEffect(() => () => clearTimeout(timer.current), []);
  useEffect(() => {
    if (!typed.current) setText(stored);
  }, [stored]);
  const store = (value: string) => {
    clearTimeout(timer.current);
    if (!typed.current) return;
    typed.current = false;
    if (title && value !== stored) db.actions.setCell(row.id, title.id, value.trim() === '' ? null : value);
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
        typed.current = true;
        clearTimeout(timer.current);
        timer.current = setTimeout(() => store(value), TITLE_DELAY);
      }}
      onBlur={() => store(text)}
      onKeyDown={(event) => {
        if ((event.key === 'Enter' || event.key === 'ArrowDown') && !event.shiftKey && !isMod(event) && !event.altKey) {
          event.preventDefault();
          store(text);
          onEnter();
        }
      }}
      className="mb-3 w-full bg-transparent text-2xl font-bold outline-none"
    />
  );
}

/** The row's properties other than the title, with "Add a property" while writable. */
export function RowProperties({ row, view }: { row: RowRecord; view: ViewRecord }) {
  const db = useDatabase();
  const snapshot = useSnapshot();
  const [more, setMore] = useState(false);
  const [editing, setEditing] = useState<string | null>(null);
  const addButton = useRef<HTMLButtonElement>(null);
  const added = useRef<string | null>(null);
  const columns = viewColumns(snapshot.properties, view).filter((column) => column.property.type !== 'title');
  const shown = columns.filter((column) => column.visible);
  const rest = columns.filter((column) => !column.visible);
  const line = (property: PropertyRecord) => (
    <PropertyLine
      key={property.id}
      property={property}
      row={row}
      writable={!db.readOnly && !READ_ONLY_TYPES.has(property.type)}
      store={(value) => db.actions.setCell(row.id, property.id, value)}
      editing={editing === property.id}
      onEditing={(on) => setEditing(on ? property.id : null)}
    />
  );
  return (
    <section aria-label="Properties" className="mb-4 flex flex-col gap-1">
      {shown.map((column) => line(column.property))}
      {rest.length > 0 && (
        <button type="button" className="self-start text-sm opacity-70" onClick={() => setMore(!more)}>
          {more ? 'Hide extra properties' : `${rest.length} more ${rest.length === 1 ? 'property' : 'properties'}`}
        </button>
      )}
      {more && rest.map((column) => line(column.property))}
      {!db.readOnly && (
        <DropdownMenu
          trigger={
            <button ref={addButton} type="button" className="self-start text-sm opacity-70">
              Add a property
            </button>
          }
          // The new property's editor opens once the menu has closed, so that the menu's focus return leaves it be.
          onCloseFocus={() => {
            const id = added.current;
            added.current = null;
            if (id) setEditing(id);
            else addButton.current?.focus();
          }}
          entries={propertyTypeEntries(
            snapshot.properties.some((property) => property.type === 'unique_id'),
            db.numbering,
            (type) => {
              const last = viewColumns(snapshot.properties, view).filter((column) => column.visible).at(-1)?.property.id;
              const id = db.actions.insertProperty({ name: TYPE_LABELS[type], type, viewId: view.id, afterPropId: last });
              if (id && !READ_ONLY_TYPES.has(type) && type !== 'checkbox') added.current = id;
            },
          )}
        />
      )}
    </section>
  );
}

function useEmptyPage(doc: Y.Doc): boolean {
  return useSyncExternalStore(
    (listener) => {
      doc.on('update', listener);
      return () => doc.off('update', listener);
    },
    () => isEmptyPage(doc),
  );
}

/** The row's own page, in the block editor; while it is empty, the templates it can start from. */
function RowPage({ rowId, onEditor }: { rowId: string; onEditor: (editor: EditorInstance | null) => void }) {
  const { docs, workspaceId } = useWorkspace();
  const { readOnly } = useDatabase();
  const doc = useHeldDoc(() => docs.openPage(rowId), workspaceId + ':' + rowId, PAGE_LOAD_FAILED);
  if (doc && 'error' in doc) return <p role="alert">{doc.error}</p>;
  if (!doc) return <div aria-busy="true" className="h-24" />;
  return (
    <>
      <UseTemplate rowId={rowId} doc={doc} />
      <PageEditor key={rowId} doc={doc} pageKey={workspaceId + ':' + rowId} readOnly={readOnly} onEditor={onEditor} />
    </>
  );
}

/** "Use template:" over a writable row whose page is still empty. */
export function UseTemplate({ rowId, doc }: { rowId: string; doc: Y.Doc }) {
  const { docs } = useWorkspace();
  const db = useDatabase();
  const { templates } = useSnapshot();
  const empty = useEmptyPage(doc);
  if (db.readOnly || !empty || templates.length === 0) return null;
  const use = (templateId: string) => {
    const day = dayInZone(Date.now(), db.timeZone);
    if (db.actions.applyTemplate(rowId, templateId, day)) void copyTemplatePage(docs, templateId, rowId, day).catch(() => undefined);
  };
  return (
    <div className="mb-2 flex flex-wrap items-center gap-1 text-sm" data-use-template="">
      <span className="opacity-70">Use template:</span>
      {templates.slice(0, OFFERED_TEMPLATES).map((template) => (
        <button key={template.id} type="button" className="rounded px-2 py-0.5 hover:bg-black/5" onClick={() => use(template.id)}>
          {template.icon && <span aria-hidden="true">{template.icon} </span>}
          {template.name || UNTITLED_TEMPLATE}
        </button>
      ))}
    </div>
  );
}

export interface PropertyLineProps {
  property: PropertyRecord;
  /** The row, or a row made of a template's cells. */
  row: RowRecord;
  writable: boolean;
  store: (value: unknown) => void;
  editing: boolean;
  onEditing: (on: boolean) => void;
  /** Shown after the value (a template's markers). */
  children?: ReactNode;
  /** Shown in place of the value (a template's marker). */
  shown?: ReactNode;
  /** Where editors that stay open store (a template's cells); the row's cell otherwise. */
  target?: CellTarget;
}

/** A property's name and value; a click, Enter or Space on a writable value opens its editor (a checkbox toggles). */
export function PropertyLine({ property, row, writable, store, editing, onEditing, children, shown, target }: PropertyLineProps) {
  const Editor = editorFor(property);
  // A closed editor hands the focus back to its value, so that keys (Escape) still reach the panel.
  const refocus = useRef(false);
  const done = () => {
    refocus.current = true;
    onEditing(false);
  };
  const open = () => {
    if (!writable) return;
    if (property.type === 'checkbox') store(normalizeCell(property, row.cells[property.id], row) !== true);
    else onEditing(true);
  };
  return (
    <div className="relative flex min-h-8 items-center gap-2 text-sm" data-row-property={property.id}>
      <span className="w-40 shrink-0 opacity-70">{property.name}</span>
      {editing ? (
        <div className="relative flex-1">
          <Editor
            property={property}
            row={row}
            initial=""
            target={target}
            onCommit={(value) => {
              store(value);
              done();
            }}
            onCancel={done}
          />
        </div>
      ) : (
        <div
          ref={(element) => {
            if (element && refocus.current) {
              refocus.current = false;
              element.focus({ preventScroll: true });
            }
          }}
          role="button"
          tabIndex={writable ? 0 : -1}
          aria-label={property.name}
          className="min-h-6 flex-1 rounded px-1 hover:bg-black/5"
          onClick={(event) => !(event.target as HTMLElement).closest('a,button,input') && open()}
          onKeyDown={(event) => {
            if (event.key === 'Enter' || event.key === ' ') {
              event.preventDefault();
              open();
            }
          }}
        >
          {shown ?? <CellDisplay property={property} row={row} readOnly={!writable} onToggle={open} />}
        </div>
      )}
      {children}
    </div>
  );
}

/** Puts the caret at the start of the page's body. */
export function focusStart(editor: EditorInstance | null): void {
  if (!editor) return;
  const { view } = editor;
  view.dispatch(view.state.tr.setSelection(TextSelection.atStart(view.state.doc)));
  view.focus();
}
