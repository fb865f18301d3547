// A workspace in maps, the way a store holds one: nested pages with images, a folder, a database, a person's own
// document, and an encrypted page whose plain copy must never leave the device.
import * as Y from 'yjs';
import { sha256Hex } from '../../../model/blob-ref';
import { block, p, writeBlocks } from '../../../store/search/testing/page-fixture';
import type { BackupSource } from '../build-backup';

export interface MapSource extends BackupSource {
  docs: Map<string, Uint8Array>;
  blobs: Map<string, { mime: string; data: Uint8Array }>;
  meta: Map<string, unknown>;
  /** Hashes whose data cannot be read. */
  unreadable: Set<string>;
  /** Sizes `blobInfo` reports instead of the data's own. */
  claimedSizes: Map<string, number>;
  reads: string[];
}

export function mapSource(): MapSource {
  const source: MapSource = {
    docs: new Map(),
    blobs: new Map(),
    meta: new Map(),
    unreadable: new Set(),
    claimedSizes: new Map(),
    reads: [],
    listDocs: (prefix) => [...source.docs.keys()].filter((name) => name.startsWith(prefix)).sort(),
    loadDoc: (name) => source.docs.get(name) ?? null,
    getBlob: (hash) => {
      source.reads.push(hash);
      if (source.unreadable.has(hash)) throw new Error('read failed');
      return source.blobs.get(hash) ?? null;
    },
    blobInfo: (hash) => {
      const blob = source.blobs.get(hash);
      if (!blob) return null;
      return { mime: blob.mime, size: source.claimedSizes.get(hash) ?? blob.data.length };
    },
    getMeta: (key) => source.meta.get(key),
  };
  return source;
}

export function indexState(
  name: string,
  nodes: Record<string, { kind: string; title: string; parentId?: string; encrypted?: boolean; createdBy?: string }>,
): Uint8Array {
  const doc = new Y.Doc();
  doc.transact(() => {
    doc.getMap('settings').set('name', name);
    const map = doc.getMap<Y.Map<unknown>>('nodes');
    for (const [id, fields] of Object.entries(nodes)) {
      const node = new Y.Map<unknown>();
      map.set(id, node);
      for (const [key, value] of Object.entries(fields)) node.set(key, value);
    }
  });
  return Y.encodeStateAsUpdate(doc);
}

export function pageState(text: string, imageHashes: string[] = []): Uint8Array {
  const doc = new Y.Doc();
  writeBlocks(doc, [p(text), ...imageHashes.map((hash) => block('image', { src: `blob:${hash}`, alt: 'pic' }))]);
  return Y.encodeStateAsUpdate(doc);
}

export function plainState(key: string, value: string): Uint8Array {
  const doc = new Y.Doc();
  doc.getMap('m').set(key, value);
  return Y.encodeStateAsUpdate(doc);
}

export async function addBlob(source: MapSource, data: Uint8Array, mime = 'image/png'): Promise<string> {
  const hash = await sha256Hex(data);
  source.blobs.set(hash, { mime, data });
  return hash;
}

/** The workspace "w1" ("Field Notes"); answers its blob hashes. */
export async function fixtureWorkspace(source: MapSource = mapSource()) {
  const red = await addBlob(source, new Uint8Array([137, 80, 78, 71, 1, 2, 3]));
  const blue = await addBlob(source, new Uint8Array([137, 80, 78, 71, 4, 5, 6]), 'image/jpeg');
  const orphan = await addBlob(source, new Uint8Array([9, 9, 9]));
  source.docs.set(
    'ws:w1:index',
    indexState('Field Notes', {
      f1: { kind: 'folder', title: 'Trips' },
      p1: { kind: 'page', title: 'Alps', parentId: 'f1', createdBy: 'u-old' },
      p2: { kind: 'page', title: 'Day one', parentId: 'p1' },
      d1: { kind: 'database', title: 'Gear' },
      s1: { kind: 'page', title: 'Secret', encrypted: true },
    }),
  );
  source.docs.set('ws:w1:page:p1', pageState('Snow everywhere', [red]));
  source.docs.set('ws:w1:page:p2', pageState('Started early', [blue]));
  source.docs.set('ws:w1:db:d1', plainState('rows', 'tent, stove'));
  source.docs.set('ws:w1:user:u-old', plainState('favourites', 'p1'));
  source.docs.set('ws:w1:epage:s1', plainState('sealed', 'ciphertext'));
  source.docs.set('ws:w1:page:s1', pageState('the plain secret'));
  source.docs.set('ws:w2:index', indexState('Other', {}));
  return { source, red, blue, orphan };
}
