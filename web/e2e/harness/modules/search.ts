// Drives search and the link index from browser tests over the real road of an edit: a page document held by the
// document manager, written to the store client, appended by the data worker and indexed there. Also the figures of
// bench/search.sh that need a browser.
import * as Y from 'yjs';
import { createDocManager, type DocHandle, type DocManager } from '../../../src/documents/doc-manager';
import { createNode } from '../../../src/documents/tree-changes';
import { createPageEditor, type PageEditor } from '../../../src/editor/core/create-editor';
import type { LocalStoreHandle } from '../../../src/store/client/local-store';
import { probeLocalStore } from '../../../src/store/client/probe';
import type { Backlink, SearchHit } from '../../../src/store/protocol';
import { mention, p, writeBlocks, type InlineSpec } from '../../../src/store/search/testing/page-fixture';

let handle: LocalStoreHandle | null = null;
const managers = new Map<string, DocManager>();
const opened = new Map<string, DocHandle>();
const linkEvents: { workspaceId: string; seq: number }[] = [];

function store(): LocalStoreHandle['store'] {
  if (!handle) throw new Error('open the store first');
  return handle.store;
}

function manager(workspaceId: string): DocManager {
  let found = managers.get(workspaceId);
  if (!found) {
    found = createDocManager({ store: store(), workspaceId });
    managers.set(workspaceId, found);
  }
  return found;
}

async function doc(workspaceId: string, name: 'index' | string): Promise<Y.Doc> {
  const key = `${workspaceId}/${name}`;
  let held = opened.get(key);
  if (!held) {
    held = name === 'index' ? await manager(workspaceId).openIndex() : await manager(workspaceId).openPage(name);
    opened.set(key, held);
  }
  return held.doc;
}

export async function openStore(): Promise<{ mode: string }> {
  const probed = await probeLocalStore();
  handle = probed.open();
  handle.onLinksChanged((workspaceId, seq) => linkEvents.push({ workspaceId, seq }));
  return { mode: handle.mode };
}

/** Adds a page at the root of the workspace's tree. */
export async function addPage(workspaceId: string, pageId: string, title: string): Promise<void> {
  createNode(await doc(workspaceId, 'index'), { id: pageId, kind: 'page', title, parentId: null, userId: 'e2e' });
}

/** Gives the page one paragraph; a "@id" word becomes a mention of that page. */
export async function writeParagraph(workspaceId: string, pageId: string, text: string): Promise<void> {
  const page = await doc(workspaceId, pageId);
  const inline: InlineSpec[] = text.split(/(@\S+)/).filter(Boolean).map((part) => (part.startsWith('@') ? mention(part.slice(1)) : part));
  page.transact(() => {
    const fragment = page.getXmlFragment('content');
    fragment.delete(0, fragment.length);
    writeBlocks(page, [p(...inline)]);
  }, 'local');
}

/** Types at the end of the page's first paragraph, one character per transaction, as keystrokes arrive. */
export async function typeText(workspaceId: string, pageId: string, text: string): Promise<void> {
  const page = await doc(workspaceId, pageId);
  const first = (parent: unknown) => (parent instanceof Y.XmlElement ? parent.get(0) : undefined);
  const target = first(first(first(page.getXmlFragment('content').get(0))));
  if (!(target instanceof Y.XmlText)) throw new Error(`page ${pageId} has no text to type into`);
  for (const char of text) page.transact(() => target.insert(target.length, char), 'local');
}

/**
 * Polls search until a hit of the page comes back; resolves with the milliseconds from the call to that answer, or
 * -1 after `timeoutMs`. Timed here, in the page, so the test's own round trips do not count.
 */
export async function msUntilFound(workspaceId: string, query: string, pageId: string, timeoutMs = 10000) {
  const start = performance.now();
  while (performance.now() - start < timeoutMs) {
    const hits = await store().search(workspaceId, query);
    if (hits.some((hit) => hit.pageId === pageId)) return Math.round(performance.now() - start);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  return -1;
}

let editor: PageEditor | null = null;

/** Mounts the block editor on the page, as the page screen does, so a test can type into it with the keyboard. */
export async function mountEditor(workspaceId: string, pageId: string): Promise<void> {
  editor?.destroy();
  let mount = document.getElementById('search-editor');
  if (!mount) {
    mount = document.createElement('div');
    mount.id = 'search-editor';
    document.body.appendChild(mount);
  }
  const result = createPageEditor(mount, { doc: await doc(workspaceId, pageId), pageKey: `${workspaceId}:${pageId}` });
  if ('newerContent' in result) throw new Error('the page holds newer content');
  editor = result.editor;
  editor.view.focus();
}

export function search(workspaceId: string, query: string): Promise<SearchHit[]> {
  return store().search(workspaceId, query);
}

/** Polls backlinks until `count` links arrive or `timeoutMs` passes, and returns what there is then. */
export async function waitForBacklinks(workspaceId: string, targetId: string, count: number, timeoutMs = 10000) {
  const start = performance.now();
  let links: Backlink[] = [];
  while (performance.now() - start < timeoutMs) {
    links = await store().backlinks(workspaceId, targetId);
    if (links.length >= count) break;
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  return links;
}

export function linkEventsOf(workspaceId: string): number[] {
  return linkEvents.filter((event) => event.workspaceId === workspaceId).map((event) => event.seq);
}

// ---- benchmark helpers (bench/search.sh)

/** How long a bare timer of `ms` takes in this page: the floor under the page delay of the indexer. */
export async function benchTimer(ms: number): Promise<number> {
  const start = performance.now();
  await new Promise((resolve) => setTimeout(resolve, ms));
  return performance.now() - start;
}

/** Types one new word and measures, in the page, how long until search finds it. */
export async function benchKeystroke(workspaceId: string, pageId: string, word: string): Promise<number> {
  const start = performance.now();
  await typeText(workspaceId, pageId, ' ' + word);
  const found = await msUntilFound(workspaceId, word, pageId, 20000);
  return found < 0 ? -1 : performance.now() - start;
}
