// Sharing benchmark, run by bench/sharing.sh in Node over the in-memory store. Each figure stands beside a baseline
// of the same documents in the same run:
// - uploading a local workspace of 5,000 pages naming 500 files under its own id (time, documents rewritten),
//   beside opening every one of those documents and saving the ones the upload changes, unchanged;
// - Save to Inbox of a 200-part note, beside writing the same blocks into a new page document.
import { it } from 'vitest';
import { createDocManager } from '../../web/src/documents/doc-manager';
import { createNode } from '../../web/src/documents/tree-changes';
import { block, container, pageDoc, pageFragment, pageSchema, writeFragment } from '../../web/src/editor/schema';
import { BlobUploadQueue } from '../../web/src/files/upload-queue';
import { MemoryStore } from '../../web/src/store/memory/memory-store';
import { saveShare } from '../../web/src/workspaces/share/save-share';
import { shareContent } from '../../web/src/workspaces/share/share-content';
import { uploadWorkspace } from '../../web/src/workspaces/upload/upload-workspace';

const PAGES = 5000;
const FILES = 500;
const PARTS = 200;
const LOCAL = 'local-user';

const ms = (start: number) => `${(performance.now() - start).toFixed(1)} ms`;

/** Counts the documents written from here on. */
function countingWrites(store: MemoryStore): () => number {
  const written = new Set<string>();
  const append = store.appendUpdates.bind(store);
  store.appendUpdates = async (name, updates) => {
    written.add(name);
    return append(name, updates);
  };
  return () => written.size;
}

async function workspace(): Promise<MemoryStore> {
  const store = new MemoryStore();
  const docs = createDocManager({ store, workspaceId: 'w1', createChannel: () => null, lifecycle: false });
  const index = await docs.openIndex();
  for (let i = 0; i < PAGES; i++) {
    createNode(index.doc, { id: `p${i}`, kind: 'page', parentId: null, userId: LOCAL, title: `Page ${i}` });
    const page = await docs.openPage(`p${i}`);
    const text = i < FILES ? `see blob:${i.toString(16).padStart(64, '0')} here` : `entry ${i}`;
    writeFragment(pageFragment(page.doc), pageDoc([container(block('paragraph', { textAlign: 'left' }, [pageSchema.text(text)]))]));
    page.release();
  }
  const user = await docs.openUser(LOCAL);
  user.doc.getArray('favorites').push(['p1', 'p2']);
  user.release();
  index.release();
  await docs.flush();
  docs.destroy();
  return store;
}

it('uploads a 5,000-page workspace beside opening and saving its documents', { timeout: 600000 }, async () => {
  const store = await workspace();
  const names = await store.listDocs('ws:w1:');

  const baseStart = performance.now();
  for (const name of names) await store.loadDoc(name);
  const docs = createDocManager({ store, workspaceId: 'w1', createChannel: () => null, lifecycle: false });
  const index = await docs.openIndex();
  const user = await docs.openUser(LOCAL);
  index.doc.transact(() => index.doc.getMap('bench').set('touch', 1));
  user.doc.transact(() => user.doc.getMap('bench').set('touch', 1));
  index.release();
  user.release();
  await docs.flush();
  docs.destroy();
  const baseline = ms(baseStart);

  const written = countingWrites(store);
  const queue = new BlobUploadQueue({ store, workspaceId: 'w1', upload: async () => {}, isOwner: () => false, lock: null, channel: null });
  const start = performance.now();
  await uploadWorkspace({
    store,
    registry: { setServer: async () => {} },
    workspace: { id: 'w1', name: 'Bench' },
    accountId: 'acct',
    localUserId: LOCAL,
    createOnServer: async () => {},
    listOwned: async () => [],
    enqueueAll: () => queue.enqueueAll(),
  });
  const upload = ms(start);
  queue.destroy();
  console.log(`uploadWorkspace, ${PAGES} pages, ${FILES} files: ${upload}, ${written()} documents rewritten of ${names.length}`);
  console.log(`  baseline (every document loaded, index and user document saved): ${baseline}`);
});

it('saves a 200-part note to the inbox beside writing its blocks into a new page', async () => {
  const store = new MemoryStore();
  const docs = createDocManager({ store, workspaceId: 'w2', createChannel: () => null, lifecycle: false });
  const index = await docs.openIndex();
  const note = Array.from({ length: 250 }, (_, i) => `Part ${i} of the note with a few words in it.`).join('\n\n');
  const runs = 20;
  let share = 0;
  let plain = 0;
  for (let r = 0; r < runs; r++) {
    let start = performance.now();
    const content = shareContent({ note, link: 'https://example.com/a', title: 'Note', text: null, preview: null, images: [] });
    await saveShare({ docs, indexDoc: index.doc, userId: LOCAL, title: 'Note', content, link: 'https://example.com/a' });
    share += performance.now() - start;
    start = performance.now();
    const page = await docs.openPage(`plain${r}`);
    writeFragment(pageFragment(page.doc), content);
    page.release();
    await docs.flush();
    plain += performance.now() - start;
  }
  index.release();
  docs.destroy();
  console.log(`Save to Inbox, ${PARTS} parts (mean of ${runs}): ${(share / runs).toFixed(2)} ms`);
  console.log(`  baseline (the same blocks written into a new page and saved): ${(plain / runs).toFixed(2)} ms`);
});
