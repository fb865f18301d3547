import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { ySyncPluginKey } from 'y-prosemirror';
import { createDocManager } from '../documents/doc-manager';
import { FakeStore } from '../documents/testing/fake-store';
import {
  markRemoteOrigin,
  ORIGIN_LOCAL,
  ORIGIN_RECOVERED,
  ORIGIN_REMOTE_SYNC,
  ORIGIN_REMOTE_TAB,
  ORIGIN_REPAIR,
  ORIGIN_SEALED,
  ORIGIN_STORAGE,
} from '../documents/origins';
import { guardManager, installReadOnlyGuard, isReadOnlyGuarded, ReadOnlyWorkspaceError } from './read-only-guard';

function seeded(): Y.Doc {
  const doc = new Y.Doc();
  doc.getMap('nodes').set('a', 1);
  return doc;
}

/** A change made elsewhere, as the server or another tab would send it. */
function changeFrom(doc: Y.Doc, key: string): Uint8Array {
  const other = new Y.Doc();
  Y.applyUpdate(other, Y.encodeStateAsUpdate(doc));
  other.getMap('nodes').set(key, 2);
  return Y.encodeStateAsUpdate(other, Y.encodeStateVector(doc));
}

const provider = { provider: 'sync' };
markRemoteOrigin(provider);

const refused: [string, (doc: Y.Doc) => void][] = [
  ['a local edit', (doc) => doc.transact(() => doc.getMap('nodes').set('b', 1), ORIGIN_LOCAL)],
  ['a bare Map.set (origin null)', (doc) => doc.getMap('nodes').set('b', 1)],
  ['the string "repair"', (doc) => doc.transact(() => doc.getMap('nodes').delete('a'), 'repair')],
  ['the string "remote-sync"', (doc) => Y.applyUpdate(doc, changeFrom(doc, 'b'), 'remote-sync')],
  ["the editor binding's", (doc) => doc.transact(() => doc.getText('t').insert(0, 'x'), ySyncPluginKey)],
];

describe('the read-only guard', () => {
  it.each(refused)('refuses %s, leaving the document as it was and usable', (_name, write) => {
    const doc = seeded();
    const before = Y.encodeStateVector(doc);
    const seen: unknown[] = [];
    doc.on('afterTransaction', (transaction: Y.Transaction) => seen.push(transaction.origin));
    installReadOnlyGuard(doc);
    expect(() => write(doc)).toThrow(ReadOnlyWorkspaceError);
    expect(Y.encodeStateVector(doc)).toEqual(before);
    expect(doc.getMap('nodes').toJSON()).toEqual({ a: 1 });
    // A change the guard lets through is applied and told as usual after the refusal.
    Y.applyUpdate(doc, changeFrom(doc, 'c'), ORIGIN_REMOTE_SYNC);
    expect(doc.getMap('nodes').get('c')).toBe(2);
    expect(seen).toEqual([ORIGIN_REMOTE_SYNC]);
  });

  it.each([
    ['storage', ORIGIN_STORAGE],
    ['another tab', ORIGIN_REMOTE_TAB],
    ['the server', ORIGIN_REMOTE_SYNC],
    ['a sealed document', ORIGIN_SEALED],
    ['a repair', ORIGIN_REPAIR],
    ['recovered edits', ORIGIN_RECOVERED],
    ['a sync provider', provider],
  ])('lets through changes from %s', (_name, origin) => {
    const doc = seeded();
    installReadOnlyGuard(doc);
    Y.applyUpdate(doc, changeFrom(doc, 'b'), origin);
    expect(doc.getMap('nodes').get('b')).toBe(2);
  });

  it('lets a reader look up shared types the document never had', () => {
    const doc = seeded();
    const before = Y.encodeStateVector(doc);
    installReadOnlyGuard(doc);
    expect(doc.getXmlFragment('content').length).toBe(0);
    expect(doc.getArray('recent').toArray()).toEqual([]);
    expect(Y.encodeStateVector(doc)).toEqual(before);
    expect(() => doc.getArray('recent').push([1])).toThrow(ReadOnlyWorkspaceError);
  });

  it('carries the message and name the screens show', () => {
    const error = new ReadOnlyWorkspaceError();
    expect([error.name, error.message]).toEqual(['ReadOnlyWorkspaceError', 'This workspace is read-only until you sign in again']);
  });

  it('lets local edits through once removed', () => {
    const doc = seeded();
    const remove = installReadOnlyGuard(doc);
    expect(isReadOnlyGuarded(doc)).toBe(true);
    expect(() => doc.getMap('nodes').set('b', 1)).toThrow(ReadOnlyWorkspaceError);
    remove();
    remove();
    expect(isReadOnlyGuarded(doc)).toBe(false);
    let told = 0;
    doc.getMap('nodes').observe(() => told++);
    doc.transact(() => doc.getMap('nodes').set('b', 1), ORIGIN_LOCAL);
    expect([doc.getMap('nodes').get('b'), told]).toEqual([1, 1]);
  });
});

describe('guarding a document manager', () => {
  it('guards what it holds and what it opens later, but the writable user document, until removed', async () => {
    const docs = createDocManager({ store: new FakeStore(), workspaceId: 'w', createChannel: () => null, lifecycle: false });
    const index = await docs.openIndex();
    const early = await docs.openPage('p1');
    const user = await docs.openUser('u1');
    const remove = guardManager(docs, user.name);
    const later = await docs.openPage('p2');
    const otherUser = await docs.openUser('u2');
    for (const handle of [index, early, later, otherUser]) {
      expect(() => handle.doc.getMap('m').set('k', 1), handle.name).toThrow(ReadOnlyWorkspaceError);
    }
    user.doc.transact(() => user.doc.getMap('m').set('k', 1), ORIGIN_LOCAL);
    expect(user.doc.getMap('m').get('k')).toBe(1);
    remove();
    const afterwards = await docs.openPage('p3');
    for (const handle of [index, early, later, afterwards]) handle.doc.transact(() => handle.doc.getMap('m').set('k', 1), ORIGIN_LOCAL);
    expect(later.doc.getMap('m').get('k')).toBe(1);
    docs.destroy();
  });
});
