// Drives the document manager and the workspace registry from browser tests, over the real store client and data
// worker, with the real tab channel, Web Locks and page lifecycle of Chromium. Also the figures of bench/documents.sh.
import * as Y from 'yjs';
import { createDocManager, flushAllDocManagers, type DocHandle, type DocManager } from '../../../src/documents/doc-manager';
import { nodesMap } from '../../../src/model/node-record';
import type { DocumentStore } from '../../../src/documents/store-port';
import { createNode, moveNode } from '../../../src/documents/tree-changes';
import { treeIndex } from '../../../src/documents/tree-index';
import { listChildren } from '../../../src/documents/tree-queries';
import { createWorkspaceRegistry } from '../../../src/documents/workspace-registry';
import type { LocalStoreHandle } from '../../../src/store/client/local-store';
import { probeLocalStore } from '../../../src/store/client/probe';

let handle: LocalStoreHandle | null = null;
const managers = new Map<string, DocManager>();
const pages = new Map<string, DocHandle>();

function store(): LocalStoreHandle['store'] {
  if (!handle) throw new Error('open the store first');
  return handle.store;
}

export async function openStore(): Promise<{ mode: string }> {
  const probed = await probeLocalStore();
  handle = probed.open();
  return { mode: handle.mode };
}

/** With writesNeverSettle, this tab's store writes never settle, as those of a tab that dies mid-write. */
export function openManager(workspaceId: string, options: { flushIntervalMs?: number; writesNeverSettle?: boolean } = {}): void {
  const { writesNeverSettle, ...rest } = options;
  const local = store();
  const docStore: DocumentStore = writesNeverSettle
    ? { storeId: local.storeId, loadDoc: local.loadDoc, loadDocParts: local.loadDocParts, appendUpdates: () => new Promise(() => {}) }
    : local;
  managers.set(workspaceId, createDocManager({ store: docStore, workspaceId, ...rest }));
}

/** Replaces the page's text from `at` on, as an edit made on top of what is there. */
export async function replaceInPage(workspaceId: string, pageId: string, at: number, text: string): Promise<void> {
  const { doc } = await page(workspaceId, pageId);
  const t = doc.getText('t');
  doc.transact(() => {
    t.delete(at, t.length - at);
    t.insert(at, text);
  }, 'local');
}

async function page(workspaceId: string, pageId: string): Promise<DocHandle> {
  const key = workspaceId + '/' + pageId;
  let opened = pages.get(key);
  if (!opened) {
    const manager = managers.get(workspaceId);
    if (!manager) throw new Error('open the manager of ' + workspaceId + ' first');
    opened = await manager.openPage(pageId);
    pages.set(key, opened);
  }
  return opened;
}

export async function typeInPage(workspaceId: string, pageId: string, text: string): Promise<void> {
  const { doc } = await page(workspaceId, pageId);
  doc.transact(() => doc.getText('t').insert(doc.getText('t').length, text), 'local');
}

/** Types and runs the close hook's flush at once, as the host's close hand-shake does; tells whether it stored. */
export async function typeAndFlush(workspaceId: string, pageId: string, text: string): Promise<boolean> {
  await typeInPage(workspaceId, pageId, text);
  return flushAllDocManagers();
}

export function flushAll(): Promise<boolean> {
  return flushAllDocManagers();
}

export async function pageText(workspaceId: string, pageId: string): Promise<string> {
  return (await page(workspaceId, pageId)).doc.getText('t').toString();
}

/** Resolves with the page's text once it equals `expected`, or with what it holds after `timeoutMs`. */
export async function waitForPageText(workspaceId: string, pageId: string, expected: string, timeoutMs = 10000) {
  const { doc } = await page(workspaceId, pageId);
  const text = doc.getText('t');
  if (text.toString() === expected) return expected;
  return new Promise<string>((resolve) => {
    const timer = setTimeout(() => done(), timeoutMs);
    const check = () => text.toString() === expected && done();
    const done = () => {
      clearTimeout(timer);
      text.unobserve(check);
      resolve(text.toString());
    };
    text.observe(check);
  });
}

export async function storedText(name: string): Promise<string> {
  const state = await store().loadDoc(name);
  const doc = new Y.Doc();
  if (state) Y.applyUpdate(doc, state);
  return doc.getText('t').toString();
}

export async function createWorkspace(name: string): Promise<string> {
  return (await createWorkspaceRegistry(store()).createWorkspace(name)).id;
}

export function ensureLocalUser(): Promise<{ id: string; name: string }> {
  return createWorkspaceRegistry(store()).ensureLocalUser();
}

export async function listWorkspaceNames(): Promise<string[]> {
  return (await createWorkspaceRegistry(store()).listWorkspaces()).map((entry) => entry.name);
}

// ---- benchmark helpers (bench/documents.sh): figures measured in the page, as the application would see them

let benchState: Uint8Array | null = null;
let benchFolders: string[] = [];

/** An index document of `count` nodes: folders of 100 pages each, encoded once, outside any timing. */
export function benchBuildIndex(count: number): number {
  const doc = new Y.Doc();
  benchFolders = [];
  doc.transact(() => {
    let folder = '';
    for (let i = 0; i < count; i++) {
      if (i % 100 === 0) {
        folder = 'folder' + i;
        benchFolders.push(folder);
        createNode(doc, { id: folder, kind: 'folder', title: 'Folder ' + i, parentId: null, userId: 'bench' });
      } else {
        createNode(doc, { id: 'page' + i, kind: 'page', title: 'Page ' + i, parentId: folder, userId: 'bench' });
      }
    }
  });
  benchState = Y.encodeStateAsUpdate(doc);
  return benchState.byteLength;
}

function memoryStore(state: Uint8Array): DocumentStore {
  return { loadDoc: async () => state, appendUpdates: async () => {} };
}

/**
 * Per round: the library floor (Y.applyUpdate into a fresh document), then the same bytes opened through a manager,
 * the tree index built and the root listed, then one move. Alternating keeps both sides under the same load.
 */
export async function benchOpenWorkspace(
  rounds: number,
): Promise<{ floor: number[]; load: number[]; index: number[]; change: number[] }> {
  const floor: number[] = [];
  const load: number[] = [];
  const index: number[] = [];
  const change: number[] = [];
  for (let round = 0; round < rounds; round++) {
    floor.push(...benchApplyUpdate(1));
    const manager = createDocManager({
      store: memoryStore(benchState!),
      workspaceId: 'bench',
      createChannel: () => null,
      lifecycle: false,
    });
    const t0 = performance.now();
    const { doc } = await manager.openIndex();
    const t1 = performance.now();
    treeIndex(doc);
    const roots = listChildren(doc, null);
    const t2 = performance.now();
    const target = benchFolders[round % benchFolders.length];
    moveNode(doc, 'page' + (Number(target.slice(6)) + 1), { parentId: roots[0].id === target ? roots[1].id : roots[0].id });
    const t3 = performance.now();
    load.push(t1 - t0);
    index.push(t2 - t1);
    change.push(t3 - t2);
    if (nodesMap(doc).size === 0) throw new Error('empty index');
    manager.destroy();
  }
  return { floor, load, index, change };
}

/** The library floor: Y.applyUpdate of the same index document into a fresh Y.Doc. */
export function benchApplyUpdate(rounds: number): number[] {
  const times: number[] = [];
  for (let round = 0; round < rounds; round++) {
    const doc = new Y.Doc();
    const t0 = performance.now();
    Y.applyUpdate(doc, benchState!);
    times.push(performance.now() - t0);
    doc.destroy();
  }
  return times;
}
