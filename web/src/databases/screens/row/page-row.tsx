// A row open over a page (search keys `row` and `db`): the row of an inline database, in a panel beside or over
// the page, with its database's own context.
import { useNavigate, useParams, useSearch } from '@tanstack/react-router';
import { DatabaseProvider } from '../database-context';
import { databaseNavigation, useDatabaseDoc } from '../database-screen';
import { RowOfView } from './row-screen';

/** Sets or clears the row open over the current page. */
export function usePageRowLink(): (dbId: string, rowId: string | null) => void {
  const navigate = useNavigate();
  return (dbId, rowId) =>
    void navigate({
      to: '.',
      search: (current: Record<string, unknown>) => ({ ...current, row: rowId ?? undefined, db: rowId ? dbId : undefined }),
    } as never);
}

export function PageRow({ hostReadOnly }: { hostReadOnly: boolean }) {
  const search = useSearch({ strict: false }) as { row?: string; db?: string };
  if (!search.row || !search.db) return null;
  return <OpenPageRow key={search.db} dbId={search.db} rowId={search.row} hostReadOnly={hostReadOnly} />;
}

function OpenPageRow({ dbId, rowId, hostReadOnly }: { dbId: string; rowId: string; hostReadOnly: boolean }) {
  const { workspaceId } = useParams({ strict: false }) as { workspaceId: string };
  const navigate = useNavigate();
  const link = usePageRowLink();
  const doc = useDatabaseDoc(dbId);
  if (!doc || 'error' in doc) return null;
  const nav = databaseNavigation(navigate, workspaceId, dbId);
  return (
    <DatabaseProvider dbId={dbId} dbDoc={doc} hostReadOnly={hostReadOnly} openRow={(id) => link(dbId, id)}>
      <RowOfView
        layout="panel"
        rowId={rowId}
        onOpen={(id) => link(dbId, id)}
        onClose={() => link(dbId, null)}
        onOpenAsPage={(id) => void navigate({ to: '/w/$workspaceId/p/$pageId', params: { workspaceId, pageId: id } as never })}
        onFullPage={nav.openRowPage}
      />
    </DatabaseProvider>
  );
}
