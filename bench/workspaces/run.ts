// The workspace benchmark (bench/workspaces.sh): reconciling a server list of 500 workspaces, opening a workspace
// of 10,000 nodes to ready, and remote changes through the read-only guard. Each figure is the median of several
// runs, printed beside its baseline from the same run.
import * as Y from 'yjs';
import { createDocManager } from '../../web/src/documents/doc-manager';
import { takeDocManager } from '../../web/src/documents/manager-registry';
import { ORIGIN_REMOTE_SYNC } from '../../web/src/documents/origins';
import { repairTree } from '../../web/src/documents/tree-repair';
import { createNode } from '../../web/src/documents/tree-changes';
import { createWorkspaceRegistry, type LocalWorkspace } from '../../web/src/documents/workspace-registry';
import type { MetaStore } from '../../web/src/documents/store-port';
import { WORKSPACES_KEY } from '../../web/src/model/names/meta-keys';
import { MemoryStore } from '../../web/src/store/memory/memory-store';
import { installReadOnlyGuard } from '../../web/src/workspaces/read-only-guard';
import { reconcileServerWorkspaces } from '../../web/src/workspaces/reconcile';
import type { ServerWorkspace } from '../../web/src/workspaces/server-workspaces';
import { openWorkspace } from '../../web/src/workspaces/open-workspace';

const WORKSPACES = 500;
const NODES = 10_000;
const TRANSACTIONS = 100_000;
const direct = <T>(_: string, work: () => Promise<T>) => work();

function median(samples: number[]): number {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function time(runs: number, work: () => Promise<unknown> | unknown): Promise<number> {
  const samples: number[] = [];
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    await work();
    samples.push(performance.now() - start);
  }
  return median(samples);
}

const line = (label: string, ms: number, extra = '') => console.log(`${label.padEnd(64)} ${ms.toFixed(2).padStart(10)} ms${extra}`);

/** A meta store that copies values in and out, as the store's message passing does, and counts its writes. */
class CopyingMeta implements MetaStore {
  private readonly meta = new Map<string, unknown>();
  writes = 0;
  async getMeta<T>(key: string): Promise<T | undefined> {
    const value = this.meta.get(key);
    return value === undefined ? undefined : (structuredClone(value) as T);
  }
  async setMeta(key: string, value: unknown): Promise<void> {
    this.writes++;
    this.meta.set(key, structuredClone(value));
  }
}

const id = (n: number) => ('w' + n).padEnd(21, '_');
const serverList = (roleOf: (n: number) => ServerWorkspace['role']): ServerWorkspace[] =>
  Array.from({ length: WORKSPACES }, (_, n) => ({ id: id(n), name: 'Workspace ' + n, createdAt: '2026-01-01T00:00:00.000Z', role: roleOf(n) }));
const localList = (): LocalWorkspace[] =>
  Array.from({ length: WORKSPACES }, (_, n) => ({ id: id(n), name: 'Workspace ' + n, createdAt: 0, server: true, accountId: 'A', role: 'member' }));

async function reconcileCase(label: string, seed: LocalWorkspace[], list: ServerWorkspace[]) {
  let writes = 0;
  const ms = await time(5, async () => {
    const meta = new CopyingMeta();
    await meta.setMeta(WORKSPACES_KEY, seed);
    meta.writes = 0;
    const registry = createWorkspaceRegistry(meta, { withLock: direct });
    await reconcileServerWorkspaces(meta, registry, 'A', async () => list, { markHealthy: () => {} });
    writes = meta.writes;
  });
  line(label, ms, `  ${writes} meta writes`);
}

console.log(`reconciling ${WORKSPACES} server workspaces`);
{
  const meta = new CopyingMeta();
  const list = localList();
  await meta.setMeta(WORKSPACES_KEY, list);
  line(`baseline: one read and one write of a ${WORKSPACES}-entry list`, await time(9, async () => meta.setMeta(WORKSPACES_KEY, await meta.getMeta(WORKSPACES_KEY))));
}
await reconcileCase('  all new on this device', [], serverList(() => 'member'));
await reconcileCase('  all known, no change', localList(), serverList(() => 'member'));
await reconcileCase('  all known, every other role changed', localList(), serverList((n) => (n % 2 ? 'admin' : 'member')));

console.log(`\nopening a workspace of ${NODES} nodes`);
{
  const doc = new Y.Doc();
  doc.transact(() => {
    let folder = '';
    for (let i = 0; i < NODES; i++) {
      if (i % 100 === 0) {
        folder = 'folder' + i;
        createNode(doc, { id: folder, kind: 'folder', title: 'Folder ' + i, parentId: null, userId: 'bench' });
      } else createNode(doc, { id: 'page' + i, kind: 'page', title: 'Page ' + i, parentId: folder, userId: 'bench' });
    }
  });
  const state = Y.encodeStateAsUpdate(doc);
  const store = new MemoryStore();
  await store.appendUpdates('ws:wbench:index', [state]);
  const registry = createWorkspaceRegistry(store, { withLock: direct });
  await registry.addWorkspace({ id: 'wbench', name: 'Bench' });
  line('baseline: loading the index document alone (manager open)', await time(9, async () => {
    const manager = createDocManager({ store, workspaceId: 'wbench', createChannel: () => null, lifecycle: false });
    (await manager.openIndex()).release();
    manager.destroy();
  }));
  line('  to ready: entry, index and user documents, undo, full repair', await time(9, async () => {
    const opened = await openWorkspace(store, registry, 'wbench');
    if (opened.state.kind !== 'ready') throw new Error('not ready: ' + opened.state.kind);
    repairTree(opened.state.value.indexDoc);
    opened.close();
    // The next open builds anew, as a first open would.
    takeDocManager('wbench')?.destroy();
  }));
}

console.log(`\n${TRANSACTIONS} remote-sync transactions on one document`);
{
  const run = (guarded: boolean) => () => {
    const doc = new Y.Doc();
    if (guarded) installReadOnlyGuard(doc);
    const map = doc.getMap('m');
    for (let i = 0; i < TRANSACTIONS; i++) doc.transact(() => map.set('k', i), ORIGIN_REMOTE_SYNC);
  };
  const plain = await time(5, run(false));
  line('baseline: unguarded', plain);
  const guarded = await time(5, run(true));
  line('  guarded', guarded, `  ${(guarded / plain).toFixed(2)}x`);
}
