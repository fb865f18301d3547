// The whole read of a database: properties, views, templates and rows. Version 2 rows are page nodes under the
// database joined with their row maps; version 1 rows live in the rows map alone.
import * as Y from 'yjs';
import { nodesMap } from '../model/node-record';
import { treeIndex } from '../documents/tree-index';
import {
  byOrder,
  docVersion,
  finite,
  metaMap,
  readPageFields,
  readProperties,
  readRowFields,
  readRowMap,
  rowsMap,
  templatesMap,
  text,
  titleProperty,
  type DbMap,
  type PropertyRecord,
  type RowRecord,
  type RowTemplate,
} from './layout';
import { readTemplate } from './templates-read';
import { taskProperty } from './tasks';
import { readViews, type ViewRecord } from './views';

export interface DatabaseSnapshot {
  properties: PropertyRecord[];
  views: ViewRecord[];
  rows: Map<string, RowRecord>;
  templates: RowTemplate[];
  defaultTemplateId: string | null;
  taskPropId?: string;
}

/** Properties with the task property filled in for the two task time types. */
export function readSnapshotProperties(dbDoc: Y.Doc): PropertyRecord[] {
  const properties = readProperties(dbDoc);
  const pinned = text(metaMap(dbDoc).get('taskProp'));
  const task = taskProperty(properties, pinned);
  if (task) {
    for (const property of properties) {
      if (property.type === 'started_time' || property.type === 'completed_time') property.task = task.id;
    }
  }
  return properties;
}

/** A version 2 row: the page node gives the title, icon, cover, order, creation and trash state. */
export function readNodeRow(
  id: string,
  node: Y.Map<unknown>,
  rowMap: DbMap | undefined,
  titleId: string | undefined,
): RowRecord {
  const row = readRowFields(id, rowMap);
  readPageFields(row, node);
  row.editedAt = Math.max(row.editedAt, finite(node.get('updatedAt')) ?? 0);
  if (!row.editedBy) row.editedBy = row.createdBy;
  if (titleId !== undefined) {
    delete row.cells[titleId];
    const title = text(node.get('title'));
    if (title) row.cells[titleId] = title;
  }
  return row;
}

export function readTemplates(dbDoc: Y.Doc, properties: readonly PropertyRecord[]): RowTemplate[] {
  const templates: RowTemplate[] = [];
  for (const [id, map] of templatesMap(dbDoc))
    if (map instanceof Y.Map) templates.push(readTemplate(id, map, properties));
  return templates.sort(byOrder);
}

export function defaultTemplate(dbDoc: Y.Doc, templates: readonly RowTemplate[]): string | null {
  const id = metaMap(dbDoc).get('defaultTemplateId');
  return typeof id === 'string' && templates.some((template) => template.id === id) ? id : null;
}

/** The rows of a database, keyed by id. */
export function readRows(
  dbDoc: Y.Doc,
  properties: readonly PropertyRecord[],
  indexDoc?: Y.Doc,
  dbId?: string,
): Map<string, RowRecord> {
  const rows = new Map<string, RowRecord>();
  const titleId = titleProperty(properties)?.id;
  const stored = rowsMap(dbDoc);
  if (indexDoc && dbId !== undefined) {
    const nodes = nodesMap(indexDoc);
    const seen = new Set<string>();
    for (const entry of treeIndex(indexDoc).children(dbId)) {
      seen.add(entry.id);
      if (entry.trashed) continue;
      const node = nodes.get(entry.id);
      if (!(node instanceof Y.Map) || (node.get('kind') ?? 'page') !== 'page') continue;
      const map = stored.get(entry.id);
      rows.set(entry.id, readNodeRow(entry.id, node, map instanceof Y.Map ? map : undefined, titleId));
    }
    if (docVersion(dbDoc) >= 2) return rows;
    for (const [id, map] of stored) {
      if (!seen.has(id) && map instanceof Y.Map) rows.set(id, readRowMap(id, map));
    }
    return rows;
  }
  for (const [id, map] of stored) if (map instanceof Y.Map) rows.set(id, readRowMap(id, map));
  return rows;
}

export function readSnapshot(dbDoc: Y.Doc, indexDoc?: Y.Doc, dbId?: string): DatabaseSnapshot {
  if (indexDoc && dbId === undefined) throw new Error('readSnapshot: dbId is required with an index doc');
  const properties = readSnapshotProperties(dbDoc);
  const templates = readTemplates(dbDoc, properties);
  const snapshot: DatabaseSnapshot = {
    properties,
    views: readViews(dbDoc),
    rows: readRows(dbDoc, properties, indexDoc, dbId),
    templates,
    defaultTemplateId: defaultTemplate(dbDoc, templates),
  };
  const taskProp = text(metaMap(dbDoc).get('taskProp'));
  if (taskProp !== undefined) snapshot.taskPropId = taskProp;
  return snapshot;
}

/** One row read again, or undefined when it is no row of the snapshot (gone, trashed, moved away). */
export function readRow(
  dbDoc: Y.Doc,
  properties: readonly PropertyRecord[],
  id: string,
  indexDoc?: Y.Doc,
  dbId?: string,
): RowRecord | undefined {
  const stored = rowsMap(dbDoc).get(id);
  const map = stored instanceof Y.Map ? stored : undefined;
  if (indexDoc && dbId !== undefined) {
    const node = nodesMap(indexDoc).get(id);
    if (node instanceof Y.Map && node.get('parentId') === dbId) {
      if (finite(node.get('trashedAt')) !== undefined || (node.get('kind') ?? 'page') !== 'page') return undefined;
      return readNodeRow(id, node, map, titleProperty(properties)?.id);
    }
    if (node instanceof Y.Map || docVersion(dbDoc) >= 2) return undefined;
  }
  return map ? readRowMap(id, map) : undefined;
}
