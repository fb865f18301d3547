// The database block of a page: the editor hands each block's element to `databases.render`, and the page draws
// the inline database into it through a portal, so the block shares the page's providers (workspace, router).
import { useMemo, useState, type ReactNode } from 'react';
import type * as Y from 'yjs';
import { createPortal } from 'react-dom';
import type { DatabaseBlockProps, HostBlockCallbacks } from '../../editor/core/editor-context';
import { getNode, isInTrash } from '../../documents/tree-queries';
import { useWorkspace } from '../../workspaces/workspace-provider';
import { DatabaseProvider, TRASHED_HINT } from './database-context';
import { databaseNavigation, useDatabaseDoc } from './database-screen';
import { useNavigate } from '@tanstack/react-router';
import { DatabaseView } from './database-view';
import { useIndexValue } from './use-documents';

export const BLOCK_MAX_HEIGHT = 720;
export const BLOCK_MIN_HEIGHT = 120;
export const NOT_IN_WORKSPACE = "This database isn't in this workspace";
export const LOADING = 'Loading…';

interface Mounted<P> {
  key: number;
  element: HTMLElement;
  props: P;
}

/** Host-block callbacks whose blocks the page draws through portals, each with its latest props. */
export function usePortalBlocks<P>(draw: (props: P) => ReactNode): { callbacks: HostBlockCallbacks<P>; portals: ReactNode } {
  const [mounted, setMounted] = useState<Mounted<P>[]>([]);
  const callbacks = useMemo<HostBlockCallbacks<P>>(() => {
    let next = 0;
    return {
      render(element, props) {
        const key = next++;
        setMounted((current) => [...current, { key, element, props }]);
        return {
          update: (changed) => setMounted((current) => current.map((entry) => (entry.key === key ? { ...entry, props: changed } : entry))),
          destroy: () => setMounted((current) => current.filter((entry) => entry.key !== key)),
        };
      },
    };
  }, []);
  return { callbacks, portals: mounted.map((entry) => createPortal(draw(entry.props), entry.element, String(entry.key))) };
}

/** The editor's `databases` callbacks and the portals they fill, to be drawn by the page. */
export function useDatabaseBlocks(options: { openRow: (dbId: string, rowId: string) => void; openDatabase: (dbId: string) => void }): {
  databases: HostBlockCallbacks<DatabaseBlockProps>;
  portals: ReactNode;
} {
  const { callbacks, portals } = usePortalBlocks<DatabaseBlockProps>((props) => (
    <InlineDatabase databaseId={props.databaseId} editable={props.editable} openRow={options.openRow} openDatabase={options.openDatabase} />
  ));
  return { databases: callbacks, portals };
}

type BlockState = 'ready' | 'missing' | 'trashed';

function useBlockState(indexDoc: Y.Doc, dbId: string): BlockState {
  return useIndexValue(indexDoc, () => {
    const node = getNode(indexDoc, dbId);
    if (!node || node.kind !== 'database') return 'missing';
    return isInTrash(indexDoc, dbId) ? 'trashed' : 'ready';
  });
}

export interface InlineDatabaseProps extends DatabaseBlockProps {
  openRow: (dbId: string, rowId: string) => void;
  openDatabase: (dbId: string) => void;
}

export function InlineDatabase({ databaseId, editable, openRow, openDatabase }: InlineDatabaseProps) {
  const { indexDoc } = useWorkspace();
  const state = useBlockState(indexDoc, databaseId);
  return (
    <div data-inline-database={databaseId} className="my-2 flex flex-col overflow-hidden" style={{ maxHeight: BLOCK_MAX_HEIGHT, minHeight: BLOCK_MIN_HEIGHT }}>
      {state === 'missing' ? (
        <p className="p-4 opacity-70">{NOT_IN_WORKSPACE}</p>
      ) : state === 'trashed' ? (
        <p className="p-4 opacity-70">{TRASHED_HINT}</p>
      ) : (
        <LoadedDatabase databaseId={databaseId} editable={editable} openRow={openRow} openDatabase={openDatabase} />
      )}
    </div>
  );
}

function LoadedDatabase({ databaseId, editable, openRow, openDatabase }: InlineDatabaseProps) {
  const doc = useDatabaseDoc(databaseId);
  const { workspaceId } = useWorkspace();
  const nav = databaseNavigation(useNavigate(), workspaceId, databaseId);
  if (doc === null) return <p className="p-4 opacity-70">{LOADING}</p>;
  if ('error' in doc) return <p role="alert" className="p-4">{doc.error}</p>;
  return (
    <DatabaseProvider dbId={databaseId} dbDoc={doc} hostReadOnly={!editable} openRow={(rowId) => openRow(databaseId, rowId)}>
      <DatabaseView
        maxHeight={BLOCK_MAX_HEIGHT - 80}
        onOpenTemplate={nav.openTemplate}
        extraTools={
          <button type="button" className="rounded px-2 py-1 text-sm hover:bg-black/5" onClick={() => openDatabase(databaseId)}>
            Open as full page
          </button>
        }
      />
    </DatabaseProvider>
  );
}
