// Reading back what an import stored: the index as the store holds it, and the orphan check.
import * as Y from 'yjs';
import { readSnapshot } from '../../../databases/snapshot';
import { treeIndex } from '../../../documents/tree-index';
import { readPage } from '../../../editor/schema';
import { indexDocName, kindPrefix, pageDocName, parseDocName, workspacePrefix } from '../../../model/doc-name';
import { listNodes } from '../../../documents/tree-queries';
import type { MemoryStore } from '../../../store/memory/memory-store';

export async function storedIndex(store: MemoryStore, workspaceId: string): Promise<Y.Doc> {
  const doc = new Y.Doc();
  const state = await store.loadDoc(indexDocName(workspaceId));
  if (state) Y.applyUpdate(doc, state);
  return doc;
}

/** Stored page and database documents whose node the stored index does not hold. */
export async function orphans(store: MemoryStore, workspaceId: string): Promise<string[]> {
  const index = await storedIndex(store, workspaceId);
  const ids = new Set(listNodes(index).map((node) => node.id));
  const out: string[] = [];
  for (const name of await store.listDocs(workspacePrefix(workspaceId))) {
    const parsed = parseDocName(name);
    if ((parsed.kind === 'page' || parsed.kind === 'db') && !ids.has(parsed.id)) out.push(name);
  }
  return out;
}

/** The stored tree as indented "kind title" lines. */
export async function storedOutline(store: MemoryStore, workspaceId: string): Promise<string[]> {
  const index = await storedIndex(store, workspaceId);
  const lines: string[] = [];
  const walk = (parentId: string | null, depth: number) => {
    for (const entry of treeIndex(index).children(parentId)) {
      const node = listNodes(index).find((candidate) => candidate.id === entry.id)!;
      lines.push(`${'  '.repeat(depth)}${node.kind} ${node.title}`);
      walk(node.id, depth + 1);
    }
  };
  walk(null, 0);
  return lines;
}

export async function storedPageDoc(store: MemoryStore, workspaceId: string, id: string): Promise<Y.Doc> {
  const doc = new Y.Doc();
  const state = await store.loadDoc(pageDocName(workspaceId, id));
  if (state) Y.applyUpdate(doc, state);
  return doc;
}

export async function storedPage(store: MemoryStore, workspaceId: string, id: string) {
  return readPage(await storedPageDoc(store, workspaceId, id));
}

export async function storedDatabase(store: MemoryStore, workspaceId: string, id: string) {
  const doc = new Y.Doc();
  const state = await store.loadDoc(kindPrefix(workspaceId, 'db') + id);
  if (state) Y.applyUpdate(doc, state);
  return readSnapshot(doc, await storedIndex(store, workspaceId), id);
}
