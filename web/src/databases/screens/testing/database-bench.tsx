// A database of N rows mounted alone in the page, as a table or a board, for the browser tests and the benchmark
// of the database screens; beside it, the same rows drawn as plain text by the list virtualiser alone.
import { useRef } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { useVirtualizer } from '@tanstack/react-virtual';
import * as Y from 'yjs';
import type { DocManager } from '../../../documents/doc-manager';
import { ORIGIN_LOCAL } from '../../../documents/origins';
import { nodesMap, settingsMap } from '../../../model/node-record';
import { WorkspaceValueProvider, type WorkspaceValue } from '../../../workspaces/workspace-provider';
import { createDatabase } from '../../create-database';
import { importBatch, importSchema } from '../../import-rows';
import { rowsMap, viewsMap } from '../../layout';
import type { OpContext } from '../../op-context';
import { readSnapshot } from '../../snapshot';
import { DatabaseProvider } from '../database-context';
import { DatabaseView } from '../database-view';

export interface BuiltDatabase {
  indexDoc: Y.Doc;
  dbDoc: Y.Doc;
  dbId: string;
  titles: string[];
}

/** N rows "Row 0"… with a text column; a board's rows spread over its status options in turn. */
export function buildDatabase(count: number, board = false, wrap = false): BuiltDatabase {
  const indexDoc = new Y.Doc();
  const dbDoc = new Y.Doc();
  const ctxOf = (dbId: string): OpContext => ({ indexDoc, dbDoc, dbId, userId: 'u', now: () => 0, locale: 'en-US', timeZone: 'UTC' });
  const dbId = createDatabase({ indexDoc, dbDoc, parentId: null, title: 'Bench', viewType: board ? 'kanban' : 'table', userId: 'u' }, ctxOf);
  const ctx = ctxOf(dbId);
  const titles = Array.from({ length: count }, (_, i) => 'Row ' + i);
  if (!board) {
    const columns = importSchema(ctx, ['Name', 'Notes']);
    importBatch(ctx, columns, titles.map((title, i) => [title, 'Note ' + i]), null);
  } else {
    importBatch(ctx, [readSnapshot(dbDoc).properties[0].id], titles.map((title) => [title]), null);
    const status = readSnapshot(dbDoc).properties.find((property) => property.type === 'status')!;
    const rows = rowsMap(dbDoc);
    dbDoc.transact(() => {
      let i = 0;
      for (const [, map] of rows) map.set(status.id, status.options[i++ % status.options.length].id);
    }, ORIGIN_LOCAL);
  }
  if (wrap) dbDoc.transact(() => [...viewsMap(dbDoc).values()].forEach((view) => view.set('wrap', true)), ORIGIN_LOCAL);
  return { indexDoc, dbDoc, dbId, titles };
}

function workspaceOver(indexDoc: Y.Doc): WorkspaceValue {
  const undo = new Y.UndoManager([nodesMap(indexDoc), settingsMap(indexDoc)], { trackedOrigins: new Set([ORIGIN_LOCAL]) });
  return { workspaceId: 'bench', info: { id: 'bench', name: 'Bench', createdAt: 0 }, docs: {} as DocManager, indexDoc, userDoc: new Y.Doc(), userId: 'u', signedOut: false, undo };
}

function host(height: number): HTMLElement {
  const element = document.createElement('div');
  element.style.cssText = `height:${height}px;width:1200px;display:flex;flex-direction:column;overflow:hidden`;
  document.body.appendChild(element);
  return element;
}

/** The database view over the built rows, in a box of the given height. */
export function mountDatabase(built: BuiltDatabase, height = 800) {
  const element = host(height);
  const root = createRoot(element);
  return {
    element,
    render: () =>
      flushSync(() =>
        root.render(
          <WorkspaceValueProvider value={workspaceOver(built.indexDoc)}>
            <DatabaseProvider dbId={built.dbId} dbDoc={built.dbDoc}>
              <DatabaseView maxHeight={height - 60} />
            </DatabaseProvider>
          </WorkspaceValueProvider>,
        ),
      ),
    unmount: () => (root.unmount(), element.remove()),
  };
}

function PlainList({ titles, height }: { titles: string[]; height: number }) {
  const scroller = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({ count: titles.length, getScrollElement: () => scroller.current, estimateSize: () => 33, overscan: 10 });
  return (
    <div ref={scroller} data-table-scroller="" style={{ height, overflow: 'auto' }}>
      <div style={{ height: virtualizer.getTotalSize(), position: 'relative' }}>
        {virtualizer.getVirtualItems().map((item) => (
          <div key={item.key} role="row" data-row-id="" style={{ position: 'absolute', top: 0, height: 33, transform: `translateY(${item.start}px)` }}>
            {titles[item.index]}
          </div>
        ))}
      </div>
    </div>
  );
}

/** The baseline: the same titles as plain text through the virtualiser alone. */
export function mountPlainList(titles: string[], height = 800) {
  const element = host(height);
  const root = createRoot(element);
  return {
    element,
    render: () => flushSync(() => root.render(<PlainList titles={titles} height={height - 60} />)),
    unmount: () => (root.unmount(), element.remove()),
  };
}
