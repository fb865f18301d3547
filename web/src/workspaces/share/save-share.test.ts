import { describe, expect, it, vi } from 'vitest';
import { createDocManager } from '../../documents/doc-manager';
import { FakeStore } from '../../documents/testing/fake-store';
import { createNode, setFolderRole, trashNode } from '../../documents/tree-changes';
import { getNode } from '../../documents/tree-queries';
import { pageFragment, readFragment } from '../../editor/schema';
import { settingsMap } from '../../model/node-record';
import { saveShare } from './save-share';
import { shareContent } from './share-content';

async function workspace(inbox: 'folder' | 'trashed' | 'page' | 'none') {
  const store = new FakeStore();
  const docs = createDocManager({ store, workspaceId: 'w1', createChannel: () => null, lifecycle: false });
  const index = await docs.openIndex();
  if (inbox !== 'none') {
    createNode(index.doc, { id: 'in', kind: inbox === 'page' ? 'page' : 'folder', parentId: null, userId: 'u1', title: 'Inbox' });
    // A page named as the inbox is what an older or damaged tree may hold; setFolderRole refuses to make one.
    if (inbox === 'page') settingsMap(index.doc).set('inboxFolderId', 'in');
    else setFolderRole(index.doc, 'inbox', 'in');
    if (inbox === 'trashed') trashNode(index.doc, 'in');
  }
  return { store, docs, indexDoc: index.doc };
}

describe('saveShare', () => {
  it.each([
    ['an inbox folder', 'folder', 'in'],
    ['an inbox in the trash', 'trashed', null],
    ['an inbox that is not a folder', 'page', null],
    ['no inbox', 'none', null],
  ] as const)('puts the page under %s', async (_name, inbox, parent) => {
    const { docs, indexDoc } = await workspace(inbox);
    const pageId = await saveShare({ docs, indexDoc, userId: 'u1', title: ' Read later ', content: shareContent({ note: 'n', link: null, title: '', text: null, preview: null, images: [] }), link: null });
    expect(getNode(indexDoc, pageId)).toMatchObject({ kind: 'page', parentId: parent, title: 'Read later', createdBy: 'u1' });
    docs.destroy();
  });

  it('stores the content and the source address with the node', async () => {
    const { store, docs, indexDoc } = await workspace('folder');
    const link = 'https://ex.com/a';
    const content = shareContent({ note: 'my note', link, title: 'T', text: null, preview: null, images: [] });
    const pageId = await saveShare({ docs, indexDoc, userId: 'u1', title: 'T', content, link });
    expect(getNode(indexDoc, pageId)?.origin).toEqual({ by: 'user', reviewed: true, sourceUrl: link });
    const stored = readFragment(pageFragment(store.stored(`ws:w1:page:${pageId}`)));
    expect(stored.textContent).toBe('my note');
    expect(store.stored('ws:w1:index').getMap('nodes').has(pageId)).toBe(true);
    docs.destroy();
  });

  it('fails when the documents cannot be stored', async () => {
    const { store, docs, indexDoc } = await workspace('none');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    store.failAppends = Infinity;
    await expect(saveShare({ docs, indexDoc, userId: 'u1', title: 'T', content: shareContent({ note: 'x', link: null, title: '', text: null, preview: null, images: [] }), link: null })).rejects.toThrow();
    docs.destroy();
  });
});
