// New databases: the database node and its document at version 2 (a board also gets the task date columns after
// Status), and the starter properties chosen at creation.
import * as Y from 'yjs';
import { createNode } from '../documents/tree-changes';
import type { NodeOrigin } from '../model/node-record';
import { initDatabase } from './init';
import { metaMap, viewsMap, type PropertyType } from './layout';
import { properties, transactDb, views, type OpContext } from './op-context';
import { writeOption } from './option-ops';
import { removeProperty, writeProperty } from './property-ops';
import type { ViewType } from './views';

export interface CreateDatabaseInput {
  indexDoc: Y.Doc;
  dbDoc: Y.Doc;
  parentId: string | null;
  title?: string;
  viewType: ViewType;
  userId: string;
  id?: string;
  after?: string;
  /** Who made the database when it is not the person (the assistant). */
  origin?: NodeOrigin;
}

/** The database node and its first properties and view; the only place a database document is initialised. */
export function createDatabase(input: CreateDatabaseInput, ctxOf: (dbId: string) => OpContext): string {
  const node = createNode(input.indexDoc, {
    id: input.id,
    kind: 'database',
    title: input.title ?? '',
    parentId: input.parentId,
    after: input.after,
    origin: input.origin,
    userId: input.userId,
  });
  const made = initDatabase(input.dbDoc, input.viewType, 2);
  if (made && input.viewType === 'kanban') {
    const ctx = ctxOf(node.id);
    transactDb(ctx, () => {
      let after = made.secondId;
      for (const [name, type] of [
        ['Started on', 'started_time'],
        ['Completed on', 'completed_time'],
      ] as const) {
        after = writeProperty(ctx, { name, type, after });
      }
    });
  }
  return node.id;
}

export interface StarterProperty {
  name: string;
  type: PropertyType;
  options?: string[];
}

/**
 * Properties chosen at creation. A table loses its default second property first; a board whose choice holds a
 * status or select groups by the first such one and loses the default Status with its date columns. The option
 * ids made, per property id.
 */
export function applyStarterProperties(ctx: OpContext, starters: readonly StarterProperty[]): Record<string, string[]> {
  const made: Record<string, string[]> = {};
  transactDb(ctx, () => {
    const list = properties(ctx);
    const board = views(ctx)[0]?.type === 'kanban';
    const grouping = starters.find((starter) => starter.type === 'status' || starter.type === 'select');
    const defaults = list.filter((property) => property.type !== 'title');
    if (!board) {
      const second = defaults.find((property) => property.type === 'multi_select' && property.name === 'Tags');
      if (second) removeProperty(ctx, second.id);
    } else if (grouping) {
      for (const property of defaults) {
        if (['status', 'started_time', 'completed_time'].includes(property.type)) removeProperty(ctx, property.id);
      }
      if (metaMap(ctx.dbDoc).has('taskProp')) metaMap(ctx.dbDoc).delete('taskProp');
    }
    let after: string | undefined;
    for (const starter of starters) {
      const id = writeProperty(ctx, { name: starter.name, type: starter.type, after });
      after = id;
      if (starter.options && starter.options.length > 0 && starter.type !== 'status') {
        made[id] = starter.options.map((name) => {
          const record = properties(ctx).find((property) => property.id === id)!;
          return writeOption(ctx, record, { name });
        });
      }
      if (board && starter === grouping) {
        for (const [, view] of viewsMap(ctx.dbDoc)) view.set('groupBy', { propId: id });
      }
    }
  });
  return made;
}
