// Rows found by their key while the query is one: each answer tagged with its query, so a late one for an older
// query is never shown, and a failed lookup gives no rows.
import { useEffect, useState } from 'react';
import * as Y from 'yjs';
import { parseRowKey, rowKeyResolverFor, type RowKeyHit, type RowKeySource } from '../../databases/row-keys';
import { formatDocName } from '../../model/doc-name';
import { useStore } from '../../workspaces/store-context';
import { useWorkspace } from '../../workspaces/workspace-provider';

const NONE: RowKeyHit[] = [];

export function useRowKeyHits(query: string, active = true): RowKeyHit[] {
  const { workspaceId, indexDoc, docs } = useWorkspace();
  const { ctx } = useStore();
  const q = query.trim();
  const [answer, setAnswer] = useState<{ query: string; hits: RowKeyHit[] } | null>(null);
  useEffect(() => {
    if (!active || parseRowKey(q) === null) return;
    const source = (): RowKeySource => {
      const name = (id: string) => formatDocName({ kind: 'db', workspaceId, id });
      return {
        index: indexDoc,
        isOpen: (id) => docs.loadedDocs().includes(name(id)),
        async readDatabase(id, read) {
          if (docs.loadedDocs().includes(name(id))) {
            const handle = await docs.openDatabase(id);
            try {
              return read(handle.doc);
            } finally {
              handle.release();
            }
          }
          // A database nobody has open is read from a copy, so looking it up does not keep it in memory.
          const state = await ctx.store.loadDoc(name(id));
          if (!state) return null;
          const doc = new Y.Doc();
          try {
            Y.applyUpdate(doc, state);
            return read(doc);
          } finally {
            doc.destroy();
          }
        },
      };
    };
    let current = true;
    rowKeyResolverFor(indexDoc, source)
      .lookup(q)
      .then(
        (hits) => current && setAnswer({ query: q, hits }),
        () => current && setAnswer({ query: q, hits: [] }),
      );
    return () => {
      current = false;
    };
  }, [q, active, workspaceId, indexDoc, docs, ctx]);
  return answer !== null && answer.query === q ? answer.hits : NONE;
}
