// Rows from a table of text (CSV): the first column names the title, every other property goes and each further
// column becomes a text property; rows are added in batches, each batch one action.
import { keysBetween } from '../documents/order-keys';
import { ORIGIN_LOCAL } from '../documents/origins';
import { createNode } from '../documents/tree-changes';
import { newId } from '../model/new-id';
import { MAX_TEXT, propertiesMap, titleProperty } from './layout';
import { childMap, properties, transactDb, type OpContext } from './op-context';
import { removeProperty, writeProperty } from './property-ops';
import { rowsMap } from './layout';
import type * as Y from 'yjs';

export const IMPORT_BATCH = 200;

/** The schema step: title named after the first column, the rest text properties; their ids in column order. */
export function importSchema(ctx: OpContext, header: readonly string[]): string[] {
  return transactDb(ctx, () => {
    const list = properties(ctx);
    const title = titleProperty(list)!;
    propertiesMap(ctx.dbDoc)
      .get(title.id)!
      .set('name', (header[0] ?? '').trim() || 'Name');
    for (const property of list) if (property.id !== title.id) removeProperty(ctx, property.id);
    const ids = [title.id];
    let after = title.id;
    for (const name of header.slice(1)) {
      after = writeProperty(ctx, { name: name.trim() || 'Column', type: 'text', after });
      ids.push(after);
    }
    return ids;
  });
}

/** One batch of rows after `lastOrder`; the order key of its last row. */
export function importBatch(
  ctx: OpContext,
  columns: readonly string[],
  batch: readonly string[][],
  lastOrder: string | null,
): string | null {
  const keys = keysBetween(lastOrder, null, batch.length);
  const ids = batch.map(() => newId());
  ctx.indexDoc.transact(() => {
    batch.forEach((cells, i) => {
      const title = (cells[0] ?? '').replace(/\s*[\r\n]+\s*/g, ' ').slice(0, MAX_TEXT);
      createNode(ctx.indexDoc, {
        id: ids[i],
        kind: 'page',
        title,
        parentId: ctx.dbId,
        order: keys[i],
        userId: ctx.userId,
      });
    });
  }, ORIGIN_LOCAL);
  const now = ctx.now();
  transactDb(ctx, () => {
    const rows = rowsMap(ctx.dbDoc) as unknown as Y.Map<unknown>;
    batch.forEach((cells, i) => {
      const map = childMap(rows, ids[i]);
      for (let c = 1; c < columns.length; c++) {
        const value = cells[c];
        if (typeof value === 'string' && value !== '') map.set(columns[c], value.slice(0, MAX_TEXT));
      }
      map.set('editedAt', now);
      map.set('editedBy', ctx.userId);
    });
  });
  return keys.at(-1) ?? lastOrder;
}
