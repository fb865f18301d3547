// What every database operation works on, and the lookups that refuse unknown ids with their sentences.
import * as Y from 'yjs';
import { ORIGIN_LOCAL } from '../documents/origins';
import { getNode } from '../documents/tree-queries';
import { DatabaseError } from './errors';
import { propertiesMap, templatesMap, viewsMap, type DbMap, type PropertyRecord } from './layout';
import { readSnapshotProperties } from './snapshot';
import { readViews, type ViewRecord } from './views';

export interface OpContext {
  indexDoc: Y.Doc;
  dbDoc: Y.Doc;
  dbId: string;
  userId: string;
  now: () => number;
  locale: string;
  timeZone: string;
}

export function transactDb<T>(ctx: OpContext, change: () => T): T {
  let result!: T;
  ctx.dbDoc.transact(() => {
    result = change();
  }, ORIGIN_LOCAL);
  return result;
}

export function properties(ctx: OpContext): PropertyRecord[] {
  return readSnapshotProperties(ctx.dbDoc);
}

export function property(ctx: OpContext, id: string): PropertyRecord {
  const found = properties(ctx).find((candidate) => candidate.id === id);
  if (!found) throw new DatabaseError('Unknown property: ' + id);
  return found;
}

export function propertyMap(ctx: OpContext, id: string): DbMap {
  const map = propertiesMap(ctx.dbDoc).get(id);
  if (!(map instanceof Y.Map)) throw new DatabaseError('Unknown property: ' + id);
  return map;
}

export function views(ctx: OpContext): ViewRecord[] {
  return readViews(ctx.dbDoc);
}

export function view(ctx: OpContext, id: string): ViewRecord {
  const found = views(ctx).find((candidate) => candidate.id === id);
  if (!found) throw new DatabaseError('Unknown view: ' + id);
  return found;
}

export function viewMap(ctx: OpContext, id: string): DbMap {
  const map = viewsMap(ctx.dbDoc).get(id);
  if (!(map instanceof Y.Map)) throw new DatabaseError('Unknown view: ' + id);
  return map;
}

export function templateMap(ctx: OpContext, id: string): DbMap {
  const map = templatesMap(ctx.dbDoc).get(id);
  if (!(map instanceof Y.Map)) throw new DatabaseError('Unknown template: ' + id);
  return map;
}

export function checkDatabase(ctx: OpContext): void {
  if (getNode(ctx.indexDoc, ctx.dbId)?.kind !== 'database') throw new DatabaseError('Not a database: ' + ctx.dbId);
}

/** A nested map of a stored map, made when missing. */
export function childMap(map: DbMap, key: string): DbMap {
  let child = map.get(key);
  if (!(child instanceof Y.Map)) {
    child = new Y.Map<unknown>();
    map.set(key, child);
  }
  return child as DbMap;
}
