// A small database for tests: one of every kind of property, rows as page nodes under the database node, all ids
// readable ("p_status" padded to an id's 21 characters).
import * as Y from 'yjs';
import { nodesMap } from '../../model/node-record';
import { treeIndex } from '../../documents/tree-index';
import { keysBetween } from '../../documents/order-keys';
import { metaMap, propertiesMap, rowsMap, viewsMap, type PropertyType, type StatusGroup } from '../layout';

export const fid = (name: string): string => name.padEnd(21, '_');

export const P = {
  title: fid('p_title'),
  text: fid('p_text'),
  number: fid('p_number'),
  select: fid('p_select'),
  tags: fid('p_tags'),
  status: fid('p_status'),
  date: fid('p_date'),
  done: fid('p_checkbox'),
  people: fid('p_people'),
  url: fid('p_url'),
  code: fid('p_unique'),
  created: fid('p_created'),
  edited: fid('p_edited'),
  createdBy: fid('p_created_by'),
  started: fid('p_started'),
  completed: fid('p_completed'),
} as const;

export const O = {
  red: fid('o_red'),
  blue: fid('o_blue'),
  a: fid('o_a'),
  b: fid('o_b'),
  todo: fid('o_todo'),
  doing: fid('o_doing'),
  done: fid('o_done'),
} as const;

export const DB_ID = fid('db');
export const VIEW_ID = fid('v_table');
export const USER = fid('u_me');

type OptionSpec = [string, string, string, StatusGroup?];

const PROPERTIES: Array<[string, string, PropertyType, OptionSpec[]?, Record<string, unknown>?]> = [
  [P.title, 'Name', 'title'],
  [P.text, 'Notes', 'text'],
  [P.number, 'Estimate', 'number', undefined, { number: { format: 'plain' } }],
  [
    P.select,
    'Colour',
    'select',
    [
      [O.red, 'red', 'red'],
      [O.blue, 'Blue', 'blue'],
    ],
  ],
  [
    P.tags,
    'Tags',
    'multi_select',
    [
      [O.a, 'a', 'gray'],
      [O.b, 'B', 'brown'],
    ],
  ],
  [
    P.status,
    'Status',
    'status',
    [
      [O.done, 'Done', 'green', 'done'],
      [O.todo, 'Not started', 'default', 'todo'],
      [O.doing, 'In progress', 'blue', 'in_progress'],
    ],
  ],
  [P.date, 'Due', 'date'],
  [P.done, 'Checked', 'checkbox'],
  [P.people, 'Owner', 'person'],
  [P.url, 'Link', 'url'],
  [P.code, 'Code', 'unique_id', undefined, { prefix: 'ZQ' }],
  [P.created, 'Created', 'created_time'],
  [P.edited, 'Edited', 'edited_time'],
  [P.createdBy, 'Created by', 'created_by'],
  [P.started, 'Started on', 'started_time'],
  [P.completed, 'Completed on', 'completed_time'],
];

export interface RowSpec {
  id: string;
  title?: string;
  cells?: Record<string, unknown>;
  order?: string;
  createdAt?: number;
  createdBy?: string;
  trashedAt?: number;
  number?: number;
  editedAt?: number;
  startedAt?: number;
  doneAt?: number;
}

export interface Fixture {
  indexDoc: Y.Doc;
  dbDoc: Y.Doc;
  dbId: string;
  addRow: (row: RowSpec) => void;
}

/** Property maps of the fixture; `only` keeps a subset (by id). */
export function writeProperties(dbDoc: Y.Doc, only?: readonly string[]): void {
  const chosen = PROPERTIES.filter(([id]) => !only || only.includes(id));
  const keys = keysBetween(null, null, chosen.length);
  dbDoc.transact(() => {
    chosen.forEach(([id, name, type, options, extra], i) => {
      const map = new Y.Map<unknown>();
      map.set('name', name);
      map.set('type', type);
      map.set('order', keys[i]);
      if (options) {
        const optionMap = new Y.Map<unknown>();
        const optionKeys = keysBetween(null, null, options.length);
        options.forEach(([optionId, optionName, color, group], j) => {
          const option = new Y.Map<unknown>();
          option.set('name', optionName);
          option.set('color', color);
          option.set('order', optionKeys[j]);
          if (group) option.set('group', group);
          optionMap.set(optionId, option);
        });
        map.set('options', optionMap);
      }
      for (const [key, value] of Object.entries(extra ?? {})) map.set(key, value);
      propertiesMap(dbDoc).set(id, map);
    });
  });
}

/** A version 2 database with every property, one table view and no rows; rows come with `addRow`. */
export function makeDatabase(options: { version?: 1 | 2; only?: readonly string[] } = {}): Fixture {
  const version = options.version ?? 2;
  const indexDoc = new Y.Doc();
  const dbDoc = new Y.Doc();
  indexDoc.transact(() => {
    const node = new Y.Map<unknown>();
    node.set('kind', 'database');
    node.set('title', 'Tasks');
    node.set('parentId', null);
    node.set('order', 'a0');
    node.set('createdAt', 1);
    node.set('createdBy', USER);
    nodesMap(indexDoc).set(DB_ID, node);
  });
  writeProperties(dbDoc, options.only);
  dbDoc.transact(() => {
    metaMap(dbDoc).set('version', version);
    const view = new Y.Map<unknown>();
    view.set('name', 'Table');
    view.set('type', 'table');
    view.set('order', 'a0');
    view.set('columns', new Y.Map());
    view.set('cardOrder', new Y.Map());
    viewsMap(dbDoc).set(VIEW_ID, view);
  });
  let last: string | null = null;
  const addRow = (row: RowSpec) => {
    const order = row.order ?? keysBetween(last, null, 1)[0];
    last = order;
    const map = new Y.Map<unknown>();
    dbDoc.transact(() => {
      rowsMap(dbDoc).set(row.id, map);
      for (const [key, value] of Object.entries(row.cells ?? {})) map.set(key, value);
      if (row.number !== undefined) map.set('number', row.number);
      if (row.editedAt !== undefined) map.set('editedAt', row.editedAt);
      if (row.startedAt !== undefined) map.set('startedAt', row.startedAt);
      if (row.doneAt !== undefined) map.set('doneAt', row.doneAt);
      if (version === 1) {
        map.set('order', order);
        if (row.title !== undefined) map.set(P.title, row.title);
        if (row.createdAt !== undefined) map.set('createdAt', row.createdAt);
        map.set('createdBy', row.createdBy ?? USER);
        if (row.trashedAt !== undefined) map.set('trashedAt', row.trashedAt);
      }
    });
    if (version === 1) return;
    indexDoc.transact(() => {
      const node = new Y.Map<unknown>();
      node.set('kind', 'page');
      node.set('title', row.title ?? '');
      node.set('parentId', DB_ID);
      node.set('order', order);
      node.set('createdAt', row.createdAt ?? 0);
      node.set('createdBy', row.createdBy ?? USER);
      node.set('updatedAt', row.createdAt ?? 0);
      if (row.trashedAt !== undefined) node.set('trashedAt', row.trashedAt);
      nodesMap(indexDoc).set(row.id, node);
      treeIndex(indexDoc).refresh(row.id);
    });
  };
  return { indexDoc, dbDoc, dbId: DB_ID, addRow };
}
