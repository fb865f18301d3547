// The lock removes the plain copies of encrypted pages and databases of the account's server workspaces, after
// every manager dropped them unwritten, and leaves everything else.
import { afterEach, describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { createDocManager, flushAllDocManagers, type DocManager } from '../../documents/doc-manager';
import { FakeStore } from '../../documents/testing/fake-store';
import { DeviceKeyStore, memoryKeyBackend } from './device-key-store';
import { E2eeChannel } from './e2ee-channel';
import { lockAccount } from './lock';
import { installLockCleanup } from './plain-copies';

const MARKER = 'PLAIN-MARKER';

class Store extends FakeStore {
  async deleteDocs(names: string[]): Promise<void> {
    for (const name of names) this.docs.delete(name);
  }
}

function index(nodes: Record<string, { kind: string; encrypted?: boolean }>): Uint8Array {
  const doc = new Y.Doc();
  const map = doc.getMap<Y.Map<unknown>>('nodes');
  for (const [id, node] of Object.entries(nodes)) {
    const entry = new Y.Map<unknown>();
    entry.set('kind', node.kind);
    if (node.encrypted) entry.set('encrypted', true);
    map.set(id, entry);
  }
  return Y.encodeStateAsUpdate(doc);
}

const text = (value: string) => {
  const doc = new Y.Doc();
  doc.getText('t').insert(0, value);
  return Y.encodeStateAsUpdate(doc);
};

const managers: DocManager[] = [];
afterEach(async () => {
  managers.splice(0).forEach((m) => m.destroy());
  await flushAllDocManagers();
});

describe('the lock and the plain copies', () => {
  it('drops and deletes the encrypted inner documents of the account, and nothing else', async () => {
    const store = new Store();
    await store.setMeta('workspaces', [
      { id: 'w1', name: 'Mine', server: true, accountId: 'alice' },
      { id: 'w2', name: "Bob's", server: true, accountId: 'bob' },
      { id: 'w3', name: 'Local' },
    ]);
    const nodes = { p1: { kind: 'page', encrypted: true }, d1: { kind: 'database', encrypted: true }, f1: { kind: 'folder', encrypted: true }, p2: { kind: 'page' } };
    for (const ws of ['w1', 'w2', 'w3']) {
      await store.appendUpdates(`ws:${ws}:index`, [index(nodes)]);
      for (const doc of ['page:p1', 'db:d1', 'page:p2']) await store.appendUpdates(`ws:${ws}:${doc}`, [text(MARKER)]);
    }
    await store.setMeta('e2ee_sealed:ws:w1:epage:p1', { seq: 3 });

    const channel = new E2eeChannel('test-' + Math.random());
    const stop = installLockCleanup(store, channel);
    const docs = createDocManager({ store, workspaceId: 'w1', lifecycle: false, createChannel: () => null as never });
    managers.push(docs);
    const open = await docs.openPage('p1');
    open.doc.getText('t').insert(0, 'typed while open ');

    const keys = new DeviceKeyStore(memoryKeyBackend());
    await lockAccount('alice', keys, channel);
    stop();

    expect([...store.docs.keys()].filter((name) => name.startsWith('ws:w1:')).sort()).toEqual(['ws:w1:index', 'ws:w1:page:p2']);
    for (const ws of ['w2', 'w3']) expect([...store.docs.keys()].filter((name) => name.startsWith(`ws:${ws}:`))).toHaveLength(4);
    expect(await store.getMeta('e2ee_sealed:ws:w1:epage:p1')).toBeNull();
    expect(docs.loadedDocs()).not.toContain('ws:w1:page:p1');

    open.doc.getText('t').insert(0, 'after the lock ');
    expect(await docs.flush()).toBe(true);
    await flushAllDocManagers();
    expect(store.docs.has('ws:w1:page:p1')).toBe(false);
  });
});
