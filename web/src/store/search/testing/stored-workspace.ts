// Stored documents for a whole workspace at once, written straight into doc_snapshot (no notices, no indexing), as
// a workspace stands after a restore or an older build: the starting point of full index builds.
import * as Y from 'yjs';
import type { DbHandle } from '../../worker/db-handle';
import { indexDocName, pageDocName } from '../../../model/doc-name';
import type { BlockSpec } from './page-fixture';
import { writeBlocks } from './page-fixture';

export interface StoredPage {
  id: string;
  title: string;
  blocks: BlockSpec[];
}

/** Writes the index document (every page at the root) and one snapshot per page; returns the page states. */
export function storeWorkspace(db: DbHandle, workspaceId: string, pages: StoredPage[]): Uint8Array[] {
  const index = new Y.Doc();
  const nodes = index.getMap<Y.Map<unknown>>('nodes');
  index.transact(() => {
    for (const page of pages) {
      const node = new Y.Map<unknown>();
      nodes.set(page.id, node);
      node.set('kind', 'page');
      node.set('title', page.title);
      node.set('updatedAt', 1);
    }
  });
  const insert = 'INSERT INTO doc_snapshot (name, state, seq, updated_at) VALUES (?, ?, 1, 0)';
  const states: Uint8Array[] = [];
  db.run('BEGIN');
  db.run(insert, [indexDocName(workspaceId), Y.encodeStateAsUpdate(index)]);
  for (const page of pages) {
    const doc = new Y.Doc();
    writeBlocks(doc, page.blocks);
    const state = Y.encodeStateAsUpdate(doc);
    states.push(state);
    db.run(insert, [pageDocName(workspaceId, page.id), state]);
  }
  db.run('COMMIT');
  return states;
}

/** Applies every state to a new document: the bare cost of reading them. */
export function readStates(states: Uint8Array[]): void {
  for (const state of states) Y.applyUpdate(new Y.Doc(), state);
}
