// The upgrade from version 1 (everything of a row in the rows map) to version 2 (rows are page nodes). Only a
// writer that may change the database runs it: a read-only copy keeps reading version 1.
import * as Y from 'yjs';
import { nodesMap, setField } from '../model/node-record';
import { ORIGIN_REPAIR } from '../documents/origins';
import { treeIndex } from '../documents/tree-index';
import { getNode } from '../documents/tree-queries';
import { docVersion, finite, metaMap, readCover, readProperties, rowsMap, text, titleProperty } from './layout';

export interface MigrateResult {
  created: number;
  existing: number;
}

export interface MigrateOptions {
  userId: string;
  /** False for a read-only database: nothing is written. */
  writable: boolean;
}

const MOVED_FIELDS = ['order', 'icon', 'cover', 'trashedAt', 'trashedBy', 'createdAt', 'createdBy'];

export function migrateToRows(indexDoc: Y.Doc, dbDoc: Y.Doc, dbId: string, options: MigrateOptions): MigrateResult {
  const result: MigrateResult = { created: 0, existing: 0 };
  if (!options.writable || docVersion(dbDoc) >= 2) return result;
  const database = getNode(indexDoc, dbId);
  const titleId = titleProperty(readProperties(dbDoc))?.id;
  const rows = rowsMap(dbDoc);
  const nodes = nodesMap(indexDoc);
  indexDoc.transact(() => {
    for (const [id, row] of rows) {
      if (!(row instanceof Y.Map)) continue;
      if (nodes.has(id)) {
        result.existing += 1;
        continue;
      }
      const createdAt = finite(row.get('createdAt')) ?? finite(row.get('editedAt')) ?? 0;
      const updatedAt = Math.max(finite(row.get('editedAt')) ?? 0, createdAt);
      const node = new Y.Map<unknown>();
      nodes.set(id, node);
      node.set('kind', 'page');
      node.set('title', titleId ? (text(row.get(titleId)) ?? '').trim() : '');
      setField(node, 'icon', text(row.get('icon')) || null);
      node.set('parentId', dbId);
      node.set('order', text(row.get('order')) ?? '');
      node.set('movedAt', createdAt);
      const cover = readCover(row.get('cover'));
      if (cover) node.set('cover', cover);
      node.set('createdAt', createdAt);
      node.set('createdBy', text(row.get('createdBy')) || options.userId);
      node.set('updatedAt', updatedAt);
      const ownTrash = finite(row.get('trashedAt'));
      if (ownTrash !== undefined) node.set('trashedAt', ownTrash);
      else if (database?.trashedAt !== undefined) {
        node.set('trashedAt', database.trashedAt);
        node.set('trashedWith', dbId);
      }
      treeIndex(indexDoc).refresh(id);
      result.created += 1;
    }
  }, ORIGIN_REPAIR);
  dbDoc.transact(() => {
    for (const [, row] of rows) {
      if (!(row instanceof Y.Map)) continue;
      for (const field of MOVED_FIELDS) if (row.has(field)) row.delete(field);
      if (titleId && row.has(titleId)) row.delete(titleId);
    }
    metaMap(dbDoc).set('version', 2);
  }, ORIGIN_REPAIR);
  return result;
}
