// The context of one shown database: its documents, the shared observer and combined undo, the actions (the only
// guard of the database documents), whether it is read-only and why, the people cells name, the screen's locale and
// time zone, the view edits kept on this screen while read-only, and how rows open.
import { createContext, useContext, useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from 'react';
import type * as Y from 'yjs';
import { isInTrash } from '../../documents/tree-queries';
import { showNotice } from '../../ui/notice';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';
import { readOnlyNotice } from '../../workspaces/read-only';
import { DatabaseActions } from '../actions';
import { localNumbering } from '../numbering';
import { formatDocName } from '../../model/doc-name';
import type { DatabaseSnapshot } from '../snapshot';
import type { CombinedUndo } from '../undo';
import type { ViewFilter, ViewGroupBy, ViewRecord, ViewSort } from '../views';
import { acquireDatabase, type DatabaseObserver } from './observer';
import type { Person } from './table/cell-input';
import { useIndexValue } from './use-documents';

export const TRASHED_HINT = 'This database is in the trash';
export const PAGE_READ_ONLY = 'This page is read-only';
export const UNKNOWN_USER = 'Unknown user';
export const ME = 'Me';

/** A view's filter, sorts and grouping changed on this screen only. */
export interface LocalViewEdit {
  filter?: ViewFilter | null;
  sorts?: ViewSort[];
  groupBy?: ViewGroupBy | null;
}

export interface LocalEdits {
  get(viewId: string): LocalViewEdit | undefined;
  set(viewId: string, edit: LocalViewEdit): void;
  /** The stored view with this screen's edits on top. */
  apply(view: ViewRecord): ViewRecord;
}

export type PeekMode = 'side' | 'center';

export interface DatabaseContextValue {
  workspaceId: string;
  dbId: string;
  dbDoc: Y.Doc;
  indexDoc: Y.Doc;
  observer: DatabaseObserver;
  undo: CombinedUndo;
  actions: DatabaseActions;
  readOnly: boolean;
  readOnlyHint: string | null;
  userId: string;
  people: Person[];
  userName: (id: string) => string;
  locale: string;
  timeZone: string;
  localEdits: LocalEdits;
  numbering: { server: boolean; supported: boolean };
  openRow: (rowId: string) => void;
}

const DatabaseContext = createContext<DatabaseContextValue | null>(null);

export function useDatabase(): DatabaseContextValue {
  const value = useContext(DatabaseContext);
  if (!value) throw new Error('useDatabase must be used within a DatabaseProvider');
  return value;
}

/** The live snapshot of the shown database. */
export function useSnapshot(): DatabaseSnapshot {
  const { observer } = useDatabase();
  return useSyncExternalStore(
    (listener) => observer.subscribe(listener),
    () => observer.snapshot(),
  );
}

function useTrashed(indexDoc: Y.Doc, dbId: string): boolean {
  return useIndexValue(indexDoc, () => isInTrash(indexDoc, dbId));
}

function useLocalEdits(): LocalEdits {
  const [edits, setEdits] = useState<ReadonlyMap<string, LocalViewEdit>>(new Map());
  return useMemo<LocalEdits>(
    () => ({
      get: (viewId) => edits.get(viewId),
      set: (viewId, edit) => setEdits((current) => new Map(current).set(viewId, { ...current.get(viewId), ...edit })),
      apply(view) {
        const edit = edits.get(view.id);
        if (!edit) return view;
        const next: ViewRecord = { ...view };
        if (edit.filter !== undefined) {
          if (edit.filter === null) delete next.filter;
          else next.filter = edit.filter;
        }
        if (edit.sorts !== undefined) next.sorts = edit.sorts;
        if (edit.groupBy !== undefined) {
          if (edit.groupBy === null) delete next.groupBy;
          else next.groupBy = edit.groupBy;
        }
        return next;
      },
    }),
    [edits],
  );
}

export interface DatabaseProviderProps {
  dbId: string;
  dbDoc: Y.Doc;
  /** Set when the page around an inline database cannot be changed. */
  hostReadOnly?: boolean;
  /** Why the screen around the database is locked, when it is for a reason of its own (a row in the trash). */
  lockedHint?: string;
  openRow?: (rowId: string) => void;
  children: ReactNode;
}

export const screenLocale = (): string => (typeof navigator !== 'undefined' && navigator.language) || 'en-US';
export const screenTimeZone = (): string => Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';

export { localNumbering };

export function DatabaseProvider({ dbId, dbDoc, hostReadOnly = false, lockedHint, openRow, children }: DatabaseProviderProps) {
  const workspace = useWorkspace();
  const access = useWorkspaceAccess();
  const trashed = useTrashed(workspace.indexDoc, dbId);
  const [shared, setShared] = useState(() => acquireDatabase(dbDoc, workspace.indexDoc, dbId, workspace.undo));
  useEffect(() => {
    const acquired = acquireDatabase(dbDoc, workspace.indexDoc, dbId, workspace.undo);
    setShared(acquired);
    return () => acquired.release();
  }, [dbDoc, workspace.indexDoc, dbId, workspace.undo]);
  // The first render's hold is only for drawing before the effect runs; the effect's own hold replaces it.
  useEffect(() => () => shared.release(), [shared]);

  const readOnlyHint = access.reason
    ? readOnlyNotice(access.reason)
    : trashed
      ? TRASHED_HINT
      : (lockedHint ?? (hostReadOnly ? PAGE_READ_ONLY : null));
  const hintRef = useLatest(readOnlyHint);
  const locale = screenLocale();
  const timeZone = screenTimeZone();
  const localEdits = useLocalEdits();
  const actions = useMemo(
    () =>
      new DatabaseActions({
        indexDoc: workspace.indexDoc,
        dbDoc,
        dbId,
        undo: shared.undo,
        userId: workspace.userId,
        notify: (notice) => showNotice(notice.message, notice.action?.run),
        readOnly: () => hintRef.current,
        locale,
        timeZone,
        numbering: workspace.info.server ? undefined : localNumbering(workspace.docs, formatDocName({ kind: 'db', workspaceId: workspace.workspaceId, id: dbId })),
      }),
    [workspace.indexDoc, workspace.userId, workspace.info.server, workspace.docs, workspace.workspaceId, dbDoc, dbId, shared.undo, hintRef, locale, timeZone],
  );
  // Rows waiting for a number (made in another tab, or before the Unique ID) get theirs when the database opens.
  useEffect(() => {
    if (hintRef.current === null) actions.numberWaiting();
  }, [actions, hintRef]);
  const value = useMemo<DatabaseContextValue>(() => {
    const people: Person[] = [{ id: workspace.userId, name: ME }];
    const names = new Map(people.map((person) => [person.id, person.name]));
    return {
      workspaceId: workspace.workspaceId,
      dbId,
      dbDoc,
      indexDoc: workspace.indexDoc,
      observer: shared.observer,
      undo: shared.undo,
      actions,
      readOnly: readOnlyHint !== null,
      readOnlyHint,
      userId: workspace.userId,
      people,
      userName: (id) => names.get(id) ?? UNKNOWN_USER,
      locale,
      timeZone,
      localEdits,
      // A synced workspace's server numbers its rows; no server does yet.
      numbering: { server: Boolean(workspace.info.server), supported: false },
      openRow: openRow ?? (() => {}),
    };
  }, [workspace, dbId, dbDoc, shared, actions, readOnlyHint, locale, timeZone, localEdits, openRow]);
  return <DatabaseContext.Provider value={value}>{children}</DatabaseContext.Provider>;
}

function useLatest<T>(value: T): { readonly current: T } {
  const [ref] = useState(() => ({ current: value }));
  ref.current = value;
  return ref;
}
