import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { createSealedDocs } from './sealed-docs';

function source() {
  const opens = new Set<(name: string, doc: Y.Doc) => void>();
  const unloads = new Set<(name: string, doc: Y.Doc) => void>();
  return {
    onOpen: (listener: (name: string, doc: Y.Doc) => void) => (opens.add(listener), () => opens.delete(listener)),
    onUnload: (listener: (name: string, doc: Y.Doc) => void) => (unloads.add(listener), () => unloads.delete(listener)),
    open: (name: string, doc = new Y.Doc()) => (opens.forEach((listener) => listener(name, doc)), doc),
    unload: (name: string, doc: Y.Doc) => unloads.forEach((listener) => listener(name, doc)),
  };
}

const PAGE = 'ws:w1:page:p1';

function encrypt(index: Y.Doc, id: string, on: boolean) {
  let node = index.getMap('nodes').get(id) as Y.Map<unknown> | undefined;
  if (!node) index.getMap('nodes').set(id, (node = new Y.Map()));
  if (on) node.set('encrypted', true);
  else node.delete('encrypted');
}

describe('the sealed-document modes', () => {
  it('follows the index\'s encrypted flag of an open page, telling each change once', () => {
    const docs = source();
    const sealed = createSealedDocs(docs);
    const changes: [string, boolean][] = [];
    sealed.onModeChange((name, on) => changes.push([name, on]));
    const index = docs.open('ws:w1:index');
    docs.open(PAGE);
    encrypt(index, 'p1', true);
    encrypt(index, 'p1', true);
    expect(sealed.isSealed(PAGE)).toBe(true);
    encrypt(index, 'p1', false);
    expect(changes).toEqual([[PAGE, true], [PAGE, false]]);
  });

  it.each([
    ['the index document', 'ws:w1:index'],
    ['a user document', 'ws:w1:user:u1'],
    ['a sealed outer document', 'ws:w1:epage:p1'],
  ])('never seals %s', (_label, name) => {
    const sealed = createSealedDocs(source());
    sealed.markSealed(name);
    expect(sealed.isSealed(name)).toBe(false);
  });

  it('keeps a document the server sealed sealed until it is forced plain', () => {
    const docs = source();
    const sealed = createSealedDocs(docs);
    const changes: [string, boolean][] = [];
    sealed.onModeChange((name, on) => changes.push([name, on]));
    docs.open(PAGE);
    sealed.markSealed(PAGE);
    sealed.setPlain(PAGE, true);
    expect(sealed.isSealed(PAGE)).toBe(false);
    // Lifting the force does not bring the server's mark back: forcing plain dropped it.
    sealed.setPlain(PAGE, false);
    expect(sealed.isSealed(PAGE)).toBe(false);
    expect(changes).toEqual([[PAGE, true], [PAGE, false]]);
  });

  it('forgets an unloaded index and says nothing after destroy', () => {
    const docs = source();
    const sealed = createSealedDocs(docs);
    const index = docs.open('ws:w1:index');
    encrypt(index, 'p1', true);
    docs.unload('ws:w1:index', index);
    expect(sealed.isSealed(PAGE)).toBe(false);
    const changes: unknown[] = [];
    sealed.onModeChange((...change) => changes.push(change));
    sealed.destroy();
    docs.open(PAGE);
    sealed.markSealed(PAGE);
    expect(changes).toEqual([]);
  });
});
