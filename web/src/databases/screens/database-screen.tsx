// The route "/w/$workspaceId/d/$dbId/": the database's document opened through the workspace's manager, its title,
// and the shown view (search key `v`), rows opening as pages.
import { useNavigate, useParams, useSearch } from '@tanstack/react-router';
import type * as Y from 'yjs';
import type { ReactNode } from 'react';
import { getNode } from '../../documents/tree-queries';
import { useWorkspace } from '../../workspaces/workspace-provider';
import { DatabaseProvider } from './database-context';
import { DatabaseView } from './database-view';
import { useHeldDoc, useIndexValue } from './use-documents';

export const DATABASE_LOAD_FAILED = "This database can't be opened right now.";
export const UNTITLED_DATABASE = 'Untitled database';

/** The database's document, held while mounted; null while loading, an error text when it failed. */
export function useDatabaseDoc(dbId: string): Y.Doc | null | { error: string } {
  const { docs, workspaceId } = useWorkspace();
  return useHeldDoc(() => docs.openDatabase(dbId), workspaceId + ':' + dbId, DATABASE_LOAD_FAILED);
}

/** The database's document for a route: its error shown, a busy box while loading, else `children` with it. */
export function DatabaseDocGate({ dbId, children }: { dbId: string; children: (doc: Y.Doc) => ReactNode }) {
  const doc = useDatabaseDoc(dbId);
  if (doc && 'error' in doc) {
    return (
      <p role="alert" className="p-6">
        {doc.error}
      </p>
    );
  }
  if (!doc) return <div aria-busy="true" className="h-24" />;
  return <>{children(doc)}</>;
}

export function useNodeTitle(indexDoc: Y.Doc, id: string): string | null {
  return useIndexValue(indexDoc, () => getNode(indexDoc, id)?.title ?? null);
}

/** The database's own routes: a row full page, a template's editor, the database page. */
export function databaseNavigation(navigate: ReturnType<typeof useNavigate>, workspaceId: string, dbId: string) {
  return {
    openDatabase: (search: { v?: string; row?: string } = {}) =>
      void navigate({ to: '/w/$workspaceId/d/$dbId/', params: { workspaceId, dbId } as never, search: search as never }),
    openRowPage: (rowId: string) => void navigate({ to: '/w/$workspaceId/d/$dbId/r/$rowId', params: { workspaceId, dbId, rowId } as never }),
    openTemplate: (templateId: string) =>
      void navigate({ to: '/w/$workspaceId/d/$dbId/t/$templateId', params: { workspaceId, dbId, templateId } as never }),
  };
}

export function DatabaseScreen() {
  const { workspaceId, dbId } = useParams({ strict: false }) as { workspaceId: string; dbId: string };
  const search = useSearch({ strict: false }) as { v?: string; row?: string };
  const navigate = useNavigate();
  const workspace = useWorkspace();
  const doc = useDatabaseDoc(dbId);
  const title = useNodeTitle(workspace.indexDoc, dbId);
  if (doc && 'error' in doc) {
    return (
      <p role="alert" className="p-6">
        {doc.error}
      </p>
    );
  }
  const openAsPage = (rowId: string) =>
    void navigate({ to: '/w/$workspaceId/p/$pageId', params: { workspaceId, pageId: rowId } as never });
  const setRow = (row: string | null) =>
    void navigate({ to: '.', search: (current: Record<string, unknown>) => ({ ...current, row: row ?? undefined }) } as never);
  const openRow = (rowId: string) => setRow(rowId);
  const nav = databaseNavigation(navigate, workspaceId, dbId);
  return (
    <main data-screen="database" data-database-id={dbId} className="flex h-full flex-col overflow-hidden px-6 pt-8">
      <h1 data-page-title="" className="mb-3 text-3xl font-bold">
        {title === null ? '' : title.trim() === '' ? UNTITLED_DATABASE : title}
      </h1>
      {doc ? (
        <DatabaseProvider dbId={dbId} dbDoc={doc} openRow={openRow}>
          <DatabaseView
            viewId={search.v}
            onViewChange={(v) => void navigate({ to: '.', search: (current: Record<string, unknown>) => ({ ...current, v }) } as never)}
            openRowId={search.row}
            onRowPanel={setRow}
            onOpenAsPage={openAsPage}
            onFullPage={nav.openRowPage}
            onOpenTemplate={nav.openTemplate}
          />
        </DatabaseProvider>
      ) : (
        <div aria-busy="true" className="h-24" />
      )}
    </main>
  );
}
