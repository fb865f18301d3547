// A database row opened at its page address: its properties under the page's header and "Use template:" over its
// empty body, drawn with the row panel's own parts inside its database's context.
import { useSyncExternalStore, type ReactNode } from 'react';
import * as Y from 'yjs';
import { nodesMap } from '../../model/node-record';
import { getNode } from '../../documents/tree-queries';
import { rowsMap, titleProperty } from '../../databases/layout';
import { readNodeRow } from '../../databases/snapshot';
import { DatabaseProvider, useDatabase, useSnapshot } from '../../databases/screens/database-context';
import { useDatabaseDoc } from '../../databases/screens/database-screen';
import { shownView } from '../../databases/screens/database-view';
import { RowProperties, UseTemplate } from '../../databases/screens/row/row-panel';

export const ROW_TRASHED = 'This row is in the trash';

/** The database the page is a row of (its parent, when that is a database), or null. */
export function useRowDatabase(index: Y.Doc, pageId: string): string | null {
  return useSyncExternalStore(
    (listener) => {
      const nodes = nodesMap(index);
      nodes.observeDeep(listener);
      return () => nodes.unobserveDeep(listener);
    },
    () => {
      const parentId = getNode(index, pageId)?.parentId;
      return parentId && getNode(index, parentId)?.kind === 'database' ? parentId : null;
    },
  );
}

interface RowPartProps {
  dbId: string;
  rowId: string;
  /** The row (or its database) is in the trash: everything shown is locked. */
  trashed: boolean;
}

function RowDatabase({ dbId, trashed, children }: { dbId: string; trashed: boolean; children: ReactNode }) {
  const doc = useDatabaseDoc(dbId);
  if (!doc || 'error' in doc) return null;
  return (
    <DatabaseProvider dbId={dbId} dbDoc={doc} lockedHint={trashed ? ROW_TRASHED : undefined}>
      {children}
    </DatabaseProvider>
  );
}

/** The row's properties in the order of the database's first view, then a rule. */
export function RowPageProperties({ dbId, rowId, trashed }: RowPartProps) {
  return (
    <RowDatabase dbId={dbId} trashed={trashed}>
      <Properties rowId={rowId} trashed={trashed} />
    </RowDatabase>
  );
}

function Properties({ rowId, trashed }: { rowId: string; trashed: boolean }) {
  const db = useDatabase();
  const snapshot = useSnapshot();
  const view = shownView(snapshot, db, undefined);
  // The snapshot leaves trashed rows out; a trashed row still shows what it holds.
  const row = snapshot.rows.get(rowId) ?? trashedRow(db.indexDoc, db.dbDoc, rowId, titleProperty(snapshot.properties)?.id);
  if (!view || !row) return null;
  return (
    <div data-row-properties={rowId}>
      {trashed && (
        <p role="status" className="mb-2 text-sm opacity-70">
          {ROW_TRASHED}
        </p>
      )}
      <RowProperties row={row} view={view} />
      <hr className="mb-4 border-black/10 dark:border-white/10" />
    </div>
  );
}

function trashedRow(indexDoc: Y.Doc, dbDoc: Y.Doc, rowId: string, titleId: string | undefined) {
  const node = nodesMap(indexDoc).get(rowId);
  if (!(node instanceof Y.Map)) return undefined;
  const stored = rowsMap(dbDoc).get(rowId);
  return readNodeRow(rowId, node, stored instanceof Y.Map ? stored : undefined, titleId);
}

/** "Use template:" over the row's body while it is empty and writable. */
export function RowTemplateBar({ dbId, rowId, trashed, doc }: RowPartProps & { doc: Y.Doc }) {
  return (
    <RowDatabase dbId={dbId} trashed={trashed}>
      <UseTemplate rowId={rowId} doc={doc} />
    </RowDatabase>
  );
}
