// Two tabs of one local workspace number rows through their document managers over one store, with no tab channel
// between them: only the store and the lock keep their numbers apart.
import * as Y from 'yjs';
import { afterEach, describe, expect, it } from 'vitest';
import { createDocManager, type DocManager } from '../../documents/doc-manager';
import { ORIGIN_LOCAL } from '../../documents/origins';
import { FakeStore } from '../../documents/testing/fake-store';
import { formatDocName } from '../../model/doc-name';
import { nodesMap } from '../../model/node-record';
import { DatabaseActions } from '../actions';
import { readSnapshot } from '../snapshot';
import { fakeLocks } from '../testing/fake-store';
import { numberingLockName } from '../numbering';
import { makeDatabase, P, USER } from '../testing/fixture';
import { CombinedUndo, createDatabaseUndo } from '../undo';
import { localNumbering } from './database-context';

const managers: DocManager[] = [];
afterEach(() => managers.splice(0).forEach((manager) => manager.destroy()));

async function tabs() {
  const fixture = makeDatabase({ only: [P.title, P.code] });
  const name = formatDocName({ kind: 'db', workspaceId: 'w1', id: fixture.dbId });
  const store = new FakeStore();
  await store.appendUpdates(name, [Y.encodeStateAsUpdate(fixture.dbDoc)]);
  const withLock = fakeLocks();
  const tab = async () => {
    const docs = createDocManager({ store, workspaceId: 'w1', createChannel: () => null, lifecycle: false, flushIntervalMs: 60_000 });
    managers.push(docs);
    const { doc } = await docs.openDatabase(fixture.dbId);
    // Each tab's own index: the other tab's rows have not reached it.
    const indexDoc = new Y.Doc();
    Y.applyUpdate(indexDoc, Y.encodeStateAsUpdate(fixture.indexDoc));
    const undo = new CombinedUndo([createDatabaseUndo(doc), new Y.UndoManager(nodesMap(indexDoc), { trackedOrigins: new Set([ORIGIN_LOCAL]) })]);
    const actions = new DatabaseActions({ indexDoc, dbDoc: doc, dbId: fixture.dbId, undo, userId: USER, notify: () => {}, readOnly: () => null, numbering: localNumbering(docs, name, withLock) });
    return { doc, indexDoc, actions, docs };
  };
  return { fixture, withLock, tabs: [await tab(), await tab()] };
}

describe('numbering on this device', () => {
  it('gives rows added in two tabs at once different numbers', async () => {
    const { fixture, withLock, tabs: [a, b] } = await tabs();
    const rowA = a.actions.addRow({ title: 'in a' })!;
    const rowB = b.actions.addRow({ title: 'in b' })!;
    // Both numberings queue behind the lock; waiting for it again lets both finish.
    await withLock(numberingLockName(fixture.dbId), async () => undefined);
    const numbers = [readSnapshot(a.doc, a.indexDoc, fixture.dbId).rows.get(rowA)?.number, readSnapshot(b.doc, b.indexDoc, fixture.dbId).rows.get(rowB)?.number];
    expect(numbers.sort()).toEqual([1, 2]);
  });
});
