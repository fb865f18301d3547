// The route "/w/$workspaceId/d/$dbId/r/$rowId": a row of a database as a page of its own, stepping through the
// rows in the order of the database's first view.
import { useNavigate, useParams } from '@tanstack/react-router';
import { DatabaseProvider, useDatabase, useSnapshot } from '../database-context';
import { DatabaseDocGate, databaseNavigation } from '../database-screen';
import { shownView, useViewResult } from '../database-view';
import { RowPanel } from './row-panel';
import { viewRowOrder } from './row-order';

export function DatabaseRowScreen() {
  const { workspaceId, dbId, rowId } = useParams({ strict: false }) as { workspaceId: string; dbId: string; rowId: string };
  const navigate = useNavigate();
  const nav = databaseNavigation(navigate, workspaceId, dbId);
  return (
    <DatabaseDocGate dbId={dbId}>
      {(doc) => (
        <div data-screen="database-row" data-database-id={dbId} className="h-full overflow-hidden">
          <DatabaseProvider dbId={dbId} dbDoc={doc} openRow={nav.openRowPage}>
            <RowOfView
              rowId={rowId}
              onOpen={nav.openRowPage}
              onClose={() => nav.openDatabase()}
              onOpenAsPage={(id) => void navigate({ to: '/w/$workspaceId/p/$pageId', params: { workspaceId, pageId: id } as never })}
            />
          </DatabaseProvider>
        </div>
      )}
    </DatabaseDocGate>
  );
}

/** The row with the shown view's order; used wherever a row is shown away from its database's view. */
export function RowOfView({ rowId, onOpen, onClose, onOpenAsPage, onFullPage, layout = 'page' }: {
  rowId: string;
  onOpen: (rowId: string) => void;
  onClose: () => void;
  onOpenAsPage: (rowId: string) => void;
  onFullPage?: (rowId: string) => void;
  layout?: 'page' | 'panel';
}) {
  const db = useDatabase();
  const snapshot = useSnapshot();
  const view = shownView(snapshot, db, undefined);
  const result = useViewResult(view);
  if (!view) return null;
  if (!snapshot.rows.has(rowId)) return layout === 'page' ? <p className="p-6 opacity-70">This row isn&apos;t in this database.</p> : null;
  return <RowPanel rowId={rowId} view={view} order={viewRowOrder(result)} onOpen={onOpen} onClose={onClose} onOpenAsPage={onOpenAsPage} onFullPage={onFullPage} layout={layout} />;
}
