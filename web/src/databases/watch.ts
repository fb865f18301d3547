// A live snapshot of one database: each transaction that touched it re-reads only what changed (the changed rows,
// or everything when the version changed) and tells the listeners what it re-read.
import * as Y from 'yjs';
import { nodesMap } from '../model/node-record';
import { treeIndex } from '../documents/tree-index';
import {
  docVersion,
  metaMap,
  propertiesMap,
  rowsMap,
  templatesMap,
  titleProperty,
  viewsMap,
  type PropertyRecord,
  type RowRecord,
  type PropertyType,
} from './layout';
import {
  defaultTemplate,
  readRow,
  readRows,
  readSnapshotProperties,
  readTemplates,
  type DatabaseSnapshot,
} from './snapshot';
import { readViews } from './views';
import { text } from './layout';

export interface DatabaseChange {
  properties: boolean;
  views: boolean;
  templates: boolean;
  rowIds: string[];
  structural: boolean;
  changedProps: string[];
}

/** The index document's nodes under one database, reporting the ids of rows that changed in a transaction. */
export interface RowSource {
  indexDoc: Y.Doc;
  dbId: string;
  onChange: (listener: (ids: Set<string>) => void) => () => void;
  destroy: () => void;
}

export function createRowSource(indexDoc: Y.Doc, dbId: string): RowSource {
  const known = new Set(
    treeIndex(indexDoc)
      .children(dbId)
      .map((entry) => entry.id),
  );
  const listeners = new Set<(ids: Set<string>) => void>();
  const nodes = nodesMap(indexDoc);
  const observer = (events: Array<Y.YEvent<Y.AbstractType<unknown>>>) => {
    const ids = new Set<string>();
    const consider = (id: string) => {
      const node = nodes.get(id);
      const under = node instanceof Y.Map && node.get('parentId') === dbId;
      if (under || known.has(id)) ids.add(id);
      if (under) known.add(id);
      else known.delete(id);
    };
    for (const event of events) {
      if (event.target === nodes) for (const key of (event as Y.YMapEvent<unknown>).keysChanged) consider(key);
      else if (event.path.length > 0) consider(String(event.path[0]));
    }
    if (ids.size > 0) for (const listener of listeners) listener(ids);
  };
  nodes.observeDeep(observer);
  return {
    indexDoc,
    dbId,
    onChange(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    destroy() {
      nodes.unobserveDeep(observer);
      listeners.clear();
    },
  };
}

export interface DatabaseWatch {
  readonly snapshot: DatabaseSnapshot;
  readonly versions: { properties: number; views: number; rows: number };
  subscribe: (listener: (change: DatabaseChange) => void) => () => void;
  destroy: () => void;
}

const COMPUTED_FIELDS: ReadonlyArray<[keyof RowRecord, PropertyType[]]> = [
  ['createdAt', ['created_time']],
  ['createdBy', ['created_by']],
  ['editedAt', ['edited_time']],
  ['editedBy', ['edited_by']],
  ['number', ['unique_id']],
  ['startedAt', ['started_time', 'completed_time']],
  ['doneAt', ['started_time', 'completed_time']],
];

function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  return JSON.stringify(a) === JSON.stringify(b);
}

function isStructural(before: RowRecord | undefined, after: RowRecord | undefined): boolean {
  if (!before || !after) return before !== after;
  return before.order !== after.order || before.trashedAt !== after.trashedAt;
}

function changedProperties(
  properties: readonly PropertyRecord[],
  task: string | undefined,
  before: RowRecord | undefined,
  after: RowRecord | undefined,
  into: Set<string>,
): void {
  const old = before?.cells ?? {};
  const now = after?.cells ?? {};
  const taskTypes: PropertyType[] = [];
  for (const key of new Set([...Object.keys(old), ...Object.keys(now)])) {
    if (sameValue(old[key], now[key])) continue;
    into.add(key);
    if (key === task) taskTypes.push('started_time', 'completed_time');
  }
  const types = new Set<PropertyType>(taskTypes);
  for (const [field, fieldTypes] of COMPUTED_FIELDS) {
    if (before?.[field] !== after?.[field]) for (const type of fieldTypes) types.add(type);
  }
  if (types.size === 0) return;
  for (const property of properties) if (types.has(property.type)) into.add(property.id);
}

export function watchDatabase(dbDoc: Y.Doc, source?: RowSource): DatabaseWatch {
  const indexDoc = source?.indexDoc;
  const dbId = source?.dbId;
  let properties = readSnapshotProperties(dbDoc);
  let views = readViews(dbDoc);
  let templates = readTemplates(dbDoc, properties);
  let rows = readRows(dbDoc, properties, indexDoc, dbId);
  let version = docVersion(dbDoc);
  let snapshot = build();
  const versions = { properties: 0, views: 0, rows: 0 };
  const listeners = new Set<(change: DatabaseChange) => void>();
  let pending = { properties: false, views: false, templates: false, meta: false, rowIds: new Set<string>() };

  function build(): DatabaseSnapshot {
    const built: DatabaseSnapshot = {
      properties,
      views,
      rows,
      templates,
      defaultTemplateId: defaultTemplate(dbDoc, templates),
    };
    const taskProp = text(metaMap(dbDoc).get('taskProp'));
    if (taskProp !== undefined) built.taskPropId = taskProp;
    return built;
  }

  const rowKeys = (events: Array<Y.YEvent<Y.AbstractType<unknown>>>, root: unknown) => {
    for (const event of events) {
      if (event.target === root) for (const key of (event as Y.YMapEvent<unknown>).keysChanged) pending.rowIds.add(key);
      else if (event.path.length > 0) pending.rowIds.add(String(event.path[0]));
    }
  };
  const onRows = (events: Array<Y.YEvent<Y.AbstractType<unknown>>>) => rowKeys(events, rowsMap(dbDoc));
  const onProperties = () => (pending.properties = true);
  const onViews = () => (pending.views = true);
  const onTemplates = () => (pending.templates = true);
  const onMeta = () => (pending.meta = true);
  rowsMap(dbDoc).observeDeep(onRows);
  propertiesMap(dbDoc).observeDeep(onProperties);
  viewsMap(dbDoc).observeDeep(onViews);
  templatesMap(dbDoc).observeDeep(onTemplates);
  metaMap(dbDoc).observe(onMeta);
  const stopSource = source?.onChange((ids) => {
    for (const id of ids) pending.rowIds.add(id);
    flush();
  });

  function flush(): void {
    const work = pending;
    pending = { properties: false, views: false, templates: false, meta: false, rowIds: new Set<string>() };
    if (!work.properties && !work.views && !work.templates && !work.meta && work.rowIds.size === 0) return;
    const change: DatabaseChange = {
      properties: false,
      views: work.views,
      templates: work.templates,
      rowIds: [],
      structural: false,
      changedProps: [],
    };
    const changedProps = new Set<string>();
    const oldTitle = titleProperty(properties)?.id;
    const oldTask = properties.find((property) => property.task)?.task;
    if (work.properties || work.meta) {
      properties = readSnapshotProperties(dbDoc);
      change.properties = work.properties || properties.find((p) => p.task)?.task !== oldTask;
    }
    const newVersion = docVersion(dbDoc);
    let all = newVersion !== version || titleProperty(properties)?.id !== oldTitle;
    if (newVersion !== version) change.structural = true;
    version = newVersion;
    if (work.views) views = readViews(dbDoc);
    if (work.templates || work.properties) {
      templates = readTemplates(dbDoc, properties);
      change.templates = true;
    }
    const task = properties.find((property) => property.task)?.task;
    if (all) {
      const before = rows;
      rows = readRows(dbDoc, properties, indexDoc, dbId);
      const ids = new Set([...before.keys(), ...rows.keys()]);
      for (const id of ids) {
        if (isStructural(before.get(id), rows.get(id))) change.structural = true;
        changedProperties(properties, task, before.get(id), rows.get(id), changedProps);
      }
      change.rowIds = [...ids];
    } else if (work.rowIds.size > 0) {
      rows = new Map(rows);
      for (const id of work.rowIds) {
        const before = rows.get(id);
        const after = readRow(dbDoc, properties, id, indexDoc, dbId);
        if (after) rows.set(id, after);
        else rows.delete(id);
        if (isStructural(before, after)) change.structural = true;
        changedProperties(properties, task, before, after, changedProps);
        change.rowIds.push(id);
      }
    }
    change.changedProps = [...changedProps];
    if (change.properties) versions.properties += 1;
    if (change.views) versions.views += 1;
    if (change.rowIds.length > 0) versions.rows += 1;
    snapshot = build();
    for (const listener of listeners) listener(change);
  }

  const onAfter = () => flush();
  dbDoc.on('afterTransaction', onAfter);

  return {
    get snapshot() {
      return snapshot;
    },
    versions,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    destroy() {
      dbDoc.off('afterTransaction', onAfter);
      rowsMap(dbDoc).unobserveDeep(onRows);
      propertiesMap(dbDoc).unobserveDeep(onProperties);
      viewsMap(dbDoc).unobserveDeep(onViews);
      templatesMap(dbDoc).unobserveDeep(onTemplates);
      metaMap(dbDoc).unobserve(onMeta);
      stopSource?.();
      listeners.clear();
    },
  };
}
