import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { isDefaultOrigin, nodesMap, readNode, readSettingsMap, setField, settingsMap, type NodeRecord } from './node-record';

// A stored node as another client may have written it: only the given fields, read back through a real document.
function stored(fields: Record<string, unknown>): Y.Map<unknown> {
  const doc = new Y.Doc();
  const map = new Y.Map<unknown>();
  nodesMap(doc).set('n1', map);
  for (const [key, value] of Object.entries(fields)) map.set(key, value);
  return nodesMap(doc).get('n1')!;
}

const defaults: NodeRecord = {
  id: 'n1',
  kind: 'page',
  title: '',
  parentId: null,
  order: '',
  movedAt: 0,
  origin: { by: 'user', reviewed: true },
  createdAt: 0,
  createdBy: '',
  updatedAt: 0,
};

describe('readNode', () => {
  it.each<[string, Record<string, unknown>, Partial<NodeRecord>]>([
    ['an empty map as a page with every default', {}, {}],
    ['a folder by its kind', { kind: 'folder' }, { kind: 'folder' }],
    ['a database by its kind', { kind: 'database' }, { kind: 'database' }],
    ['an unknown kind as a page', { kind: 'canvas' }, {}],
    ['a number where text belongs as absent', { title: 7, parentId: 3, icon: 1 }, {}],
    ['a non-finite time as absent', { movedAt: Number.NaN, trashedAt: Number.POSITIVE_INFINITY }, {}],
    ['only "canvas" as a mode', { mode: 'board' }, {}],
    ['fullWidth and encrypted only when true', { fullWidth: 'yes', encrypted: 1 }, {}],
    ['archivedFrom null as the root', { archivedFrom: null }, { archivedFrom: null }],
    ['an ai origin with its optional fields', { origin: { by: 'ai', reviewed: false, model: 'm1', extra: 1 } }, { origin: { by: 'ai', reviewed: false, model: 'm1' } }],
    ['a capture origin with its source', { origin: { by: 'capture', reviewed: false, sourceUrl: 'https://a.example/', capturedAt: 5 } }, { origin: { by: 'capture', reviewed: false, sourceUrl: 'https://a.example/', capturedAt: 5 } }],
    ['an origin by someone unknown as the person', { origin: { by: 'robot', reviewed: false } }, { origin: { by: 'user', reviewed: false } }],
    ['a cover without a position as centred', { cover: { kind: 'url', value: 'https://a.example/c.png' } }, { cover: { kind: 'url', value: 'https://a.example/c.png', positionY: 50 } }],
    ['a cover of an unknown kind as none', { cover: { kind: 'video', value: 'x', positionY: 10 } }, {}],
    ['a cover with an empty value as none', { cover: { kind: 'blob', value: '', positionY: 10 } }, {}],
  ])('reads %s', (_, fields, expected) => {
    expect(readNode('n1', stored(fields))).toEqual({ ...defaults, ...expected });
  });

  it('tells the default origin from one with any field set', () => {
    expect(isDefaultOrigin({ by: 'user', reviewed: true })).toBe(true);
    expect(isDefaultOrigin({ by: 'user', reviewed: true, sourceUrl: 'https://a.example' })).toBe(false);
    expect(isDefaultOrigin({ by: 'ai', reviewed: true })).toBe(false);
  });
});

describe('setField', () => {
  it('deletes a field set to nothing and writes only changed values', () => {
    const map = stored({ title: 'A', icon: 'x' });
    const changes: string[] = [];
    map.observe((event) => changes.push(...event.keysChanged));
    setField(map, 'title', 'A');
    setField(map, 'icon', null);
    setField(map, 'description', undefined);
    setField(map, 'order', 'a0');
    expect(changes).toEqual(['icon', 'order']);
    expect(map.has('icon')).toBe(false);
    expect(map.has('description')).toBe(false);
  });
});

describe('readSettingsMap', () => {
  it('reads the name as empty when absent and keeps only text fields', () => {
    const doc = new Y.Doc();
    settingsMap(doc).set('inboxFolderId', 'f1');
    settingsMap(doc).set('archiveFolderId', 5);
    expect(readSettingsMap(doc)).toEqual({ name: '', inboxFolderId: 'f1' });
  });
});
