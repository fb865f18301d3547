// Rows found by their key: a database's unique-id prefix, "-" and the row's number ("PROJ-12"). The resolver keeps
// the prefix of each database, so a lookup reads only the databases that carry the key's prefix. Prefixes change
// rarely and reading a database that is not open means loading it, so they are kept between lookups; an open
// database is read again each time, since it may be being edited. A key that finds nothing may belong to a database
// made or renamed meanwhile: then everything is read again, at most once every 30 s.
import * as Y from 'yjs';
import { getNode, isInTrash, listNodes } from '../documents/tree-queries';
import type { NodeRecord } from '../model/node-record';
import { propertiesMap, rowsMap, text, validNumber } from './layout';

/** How many databases of the tree are looked at. */
export const ROW_KEY_DATABASES = 100;
/** The least time between two full re-reads started by a key that found nothing. */
export const FULL_REFRESH_MS = 30_000;

export interface RowKey {
  prefix: string;
  number: number;
}

export interface RowKeyHit {
  rowId: string;
  dbId: string;
  dbTitle: string;
  rowTitle: string;
  /** The canonical form: the upper-case prefix, "-" and the number. */
  key: string;
}

const KEY = /^([A-Za-z][A-Za-z0-9]{0,9})-([1-9][0-9]{0,8})$/;

/** The key the whole text is, or null; the prefix upper-cased, the number without leading zeros. */
export function parseRowKey(value: string): RowKey | null {
  const match = KEY.exec(value.trim());
  return match ? { prefix: match[1].toUpperCase(), number: Number(match[2]) } : null;
}

export interface RowKeySource {
  index: Y.Doc;
  /** Whether the database's document is open, and so read fresh at each lookup. */
  isOpen(dbId: string): boolean;
  /** Reads the database's document (the open one, or a stored copy dropped afterwards); null when there is none. */
  readDatabase<T>(dbId: string, read: (doc: Y.Doc) => T): Promise<T | null>;
  now?: () => number;
}

export interface RowKeyResolver {
  lookup(value: string): Promise<RowKeyHit[]>;
  /** The titles of the other databases whose prefix is this one. */
  otherOwners(prefix: string, dbId: string): string[];
  destroy(): void;
}

const titleOf = (node: NodeRecord | undefined): string => (node && node.title.trim() !== '' ? node.title : 'Untitled');

/** The prefix of the database's unique-id property, or null without one. */
export function uniqueIdPrefix(doc: Y.Doc): string | null {
  for (const [, map] of propertiesMap(doc)) {
    if (!(map instanceof Y.Map) || map.get('type') !== 'unique_id') continue;
    const prefix = text(map.get('prefix'));
    return prefix ? prefix.toUpperCase() : null;
  }
  return null;
}

/** The id of the live row with that number. */
function rowNumbered(doc: Y.Doc, number: number): string | null {
  for (const [id, map] of rowsMap(doc)) {
    if (map instanceof Y.Map && validNumber(map.get('number')) === number && map.get('trashedAt') === undefined) return id;
  }
  return null;
}

export function createRowKeyResolver(source: RowKeySource): RowKeyResolver {
  const { index } = source;
  const now = source.now ?? Date.now;
  const prefixes = new Map<string, string | null>();
  let running: Promise<void> | null = null;
  let lastFull: number | null = null;
  let destroyed = false;

  const databases = (): string[] =>
    listNodes(index)
      .filter((node) => node.kind === 'database')
      .slice(0, ROW_KEY_DATABASES)
      .filter((node) => !isInTrash(index, node.id))
      .map((node) => node.id);

  async function readPrefixes(full: boolean): Promise<void> {
    if (full) prefixes.clear();
    const listed = databases();
    const keep = new Set(listed);
    for (const id of [...prefixes.keys()]) if (!keep.has(id)) prefixes.delete(id);
    for (const id of listed) {
      if (prefixes.has(id) && !source.isOpen(id)) continue;
      // A database that cannot be read counts as having no prefix until the next full read.
      const prefix = await source.readDatabase(id, uniqueIdPrefix).catch(() => null);
      prefixes.set(id, prefix ?? null);
    }
    if (full) lastFull = now();
  }

  /** One read at a time; a full one waits for the running one and then goes. */
  async function refresh(full: boolean): Promise<void> {
    while (running) {
      await running;
      if (!full) return;
    }
    running = readPrefixes(full).finally(() => (running = null));
    await running;
  }

  async function find(key: RowKey): Promise<RowKeyHit[]> {
    const hits: RowKeyHit[] = [];
    for (const [dbId, prefix] of prefixes) {
      if (prefix !== key.prefix) continue;
      const rowId = await source.readDatabase(dbId, (doc) => rowNumbered(doc, key.number)).catch(() => null);
      if (!rowId) continue;
      const row = getNode(index, rowId);
      if (!row || isInTrash(index, rowId)) continue;
      hits.push({ rowId, dbId, dbTitle: titleOf(getNode(index, dbId)), rowTitle: titleOf(row), key: key.prefix + '-' + key.number });
    }
    return hits;
  }

  return {
    async lookup(value) {
      const key = parseRowKey(value);
      if (!key || destroyed) return [];
      await refresh(false);
      const hits = await find(key);
      if (hits.length > 0 || (lastFull !== null && now() - lastFull < FULL_REFRESH_MS)) return hits;
      await refresh(true);
      return find(key);
    },
    otherOwners(prefix, dbId) {
      const wanted = prefix.toUpperCase();
      return [...prefixes]
        .filter(([id, owned]) => id !== dbId && owned === wanted && getNode(index, id))
        .map(([id]) => titleOf(getNode(index, id)));
    },
    destroy() {
      destroyed = true;
      prefixes.clear();
    },
  };
}

const resolvers = new WeakMap<Y.Doc, RowKeyResolver>();

/** The one resolver of an index document, made on first use and kept until the document is destroyed. */
export function rowKeyResolverFor(index: Y.Doc, source: () => RowKeySource): RowKeyResolver {
  const known = resolvers.get(index);
  if (known) return known;
  const resolver = createRowKeyResolver(source());
  resolvers.set(index, resolver);
  index.once('destroy', () => {
    resolver.destroy();
    resolvers.delete(index);
  });
  return resolver;
}
