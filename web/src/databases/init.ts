// A new database's first properties and view. Run only by the one that creates the database, never on open: a
// synced copy opened before its first update arrives would otherwise get a second title property.
import * as Y from 'yjs';
import { newId } from '../model/new-id';
import { keysBetween } from '../documents/order-keys';
import { ORIGIN_LOCAL } from '../documents/origins';
import { metaMap, propertiesMap, viewsMap, type PropertyType, type StatusGroup } from './layout';
import type { ColorName } from '../editor/schema/colors';
import type { ViewType } from './views';

export const DEFAULT_STATUS_OPTIONS: ReadonlyArray<{ name: string; color: ColorName; group: StatusGroup }> = [
  { name: 'Not started', color: 'default', group: 'todo' },
  { name: 'In progress', color: 'blue', group: 'in_progress' },
  { name: 'Done', color: 'green', group: 'done' },
];

/** A property map ready to be stored; status properties get the three default options. */
export function newPropertyMap(name: string, type: PropertyType, order: string): Y.Map<unknown> {
  const map = new Y.Map<unknown>();
  map.set('name', name);
  map.set('type', type);
  map.set('order', order);
  if (type === 'select' || type === 'multi_select' || type === 'status') {
    const options = new Y.Map<unknown>();
    if (type === 'status') {
      const keys = keysBetween(null, null, DEFAULT_STATUS_OPTIONS.length);
      DEFAULT_STATUS_OPTIONS.forEach((option, i) => {
        const stored = new Y.Map<unknown>();
        stored.set('name', option.name);
        stored.set('color', option.color);
        stored.set('order', keys[i]);
        stored.set('group', option.group);
        options.set(newId(), stored);
      });
    }
    map.set('options', options);
  }
  if (type === 'number') map.set('number', { format: 'plain' });
  return map;
}

/** A view map; nested maps are filled before they are set, since a map not yet in a document reads as empty. */
export function newViewMap(
  name: string,
  type: ViewType,
  order: string,
  columns: Record<string, unknown> = {},
  cardOrder: Record<string, string> = {},
): Y.Map<unknown> {
  const map = new Y.Map<unknown>();
  map.set('name', name);
  map.set('type', type);
  map.set('order', order);
  map.set('columns', new Y.Map<unknown>(Object.entries(columns)));
  map.set('cardOrder', new Y.Map<unknown>(Object.entries(cardOrder)));
  return map;
}

export interface InitResult {
  titleId: string;
  secondId: string;
  viewId: string;
}

/** Writes the first properties and view while meta has no version; null when the database was set up already. */
export function initDatabase(dbDoc: Y.Doc, viewType: ViewType, version = 1): InitResult | null {
  if (metaMap(dbDoc).has('version')) return null;
  const board = viewType === 'kanban';
  const titleId = newId();
  const secondId = newId();
  const viewId = newId();
  const [first, second] = keysBetween(null, null, 2);
  dbDoc.transact(() => {
    propertiesMap(dbDoc).set(titleId, newPropertyMap('Name', 'title', first));
    propertiesMap(dbDoc).set(
      secondId,
      newPropertyMap(board ? 'Status' : 'Tags', board ? 'status' : 'multi_select', second),
    );
    const view = newViewMap(board ? 'Board' : 'Table', viewType, keysBetween(null, null, 1)[0], {
      [titleId]: { visible: true, order: first },
      [secondId]: { visible: true, order: second },
    });
    if (board) view.set('groupBy', { propId: secondId });
    viewsMap(dbDoc).set(viewId, view);
    metaMap(dbDoc).set('version', version);
  }, ORIGIN_LOCAL);
  return { titleId, secondId, viewId };
}
