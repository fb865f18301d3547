import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Node as PMNode } from '@tiptap/pm/model';
import type { EditorState, Transaction } from '@tiptap/pm/state';
import { siblingRun, type BlockRun } from '../../editor/core/block-run';
import { createEditorState } from '../../editor/core/create-editor';
import { replacePageContent } from '../../editor/edits';
import { readPage } from '../../editor/schema';
import { allBlocks } from '../../editor/schema/walk';
import { attrs, doc, kids, p, shape } from '../../editor/schema/test-notation';
import { copiedNotice, moveBlocksAway, MOVE_FAILED, movedNotice } from '../../editor/menus/move-blocks';
import { createDocManager, type DocHandle, type DocManager } from '../../documents/doc-manager';
import { FakeStore } from '../../documents/testing/fake-store';
import { nodesMap } from '../../model/node-record';
import { createNode, trashNode } from '../../documents/tree-changes';
import { appendToPage } from './move-blocks';

let store: FakeStore;
let manager: DocManager;
let index: DocHandle;
beforeEach(async () => {
  store = new FakeStore();
  manager = createDocManager({ store, workspaceId: 'w1', createChannel: () => null, lifecycle: false });
  index = await manager.openIndex();
  createNode(index.doc, { id: 'here', kind: 'page', title: 'Here', parentId: null, userId: 'u' });
  createNode(index.doc, { id: 'plans', kind: 'page', title: 'Plans', parentId: null, userId: 'u' });
  const target = await manager.openPage('plans');
  replacePageContent(target.doc, doc(p('kept', attrs({ id: 'b1' }))));
  target.release();
});
afterEach(() => {
  index.release();
  manager.destroy();
});

/** An editor of this page holding a, b (with a child) and c, and the run of b and c. */
function page(): { editor: { state: EditorState; dispatch(tr: Transaction): void }; run: BlockRun } {
  const editor = {
    state: createEditorState(doc(p('a', attrs({ id: 'a1' })), p('b', attrs({ id: 'b1' }), kids(p('child'))), p('c'))),
    dispatch(tr: Transaction) {
      editor.state = editor.state.apply(tr);
    },
  };
  const from = allBlocks(editor.state.doc)[1].pos;
  const to = editor.state.doc.content.size - 1;
  return { editor, run: { from, to, nodes: siblingRun(editor.state.doc, from, to)! } };
}

const targetOutline = async () => {
  const handle = await manager.openPage('plans');
  const blocks = allBlocks(readPage(handle.doc)).map(({ block, depth, container }) => ({ text: block.textContent, depth, id: container.attrs.id }));
  handle.release();
  return blocks;
};

describe('moving blocks to another page', () => {
  const append = (id: string, blocks: PMNode[]) => appendToPage({ index: index.doc, docs: manager }, id, blocks);
  const move = (run: BlockRun, editor: ReturnType<typeof page>['editor'], notices: string[], target = 'plans') =>
    moveBlocksAway(editor, run, { id: target, title: 'Plans' }, append, (text) => void notices.push(text));

  it('appends the blocks with their children at the end of the page, with new ids, then removes them here', async () => {
    const { editor, run } = page();
    const notices: string[] = [];
    expect(await move(run, editor, notices)).toBe(true);
    const target = await targetOutline();
    expect(target.map(({ text, depth }) => [text, depth])).toEqual([
      ['kept', 0],
      ['b', 0],
      ['child', 1],
      ['c', 0],
    ]);
    // The page already had a block with b's id; every moved block has an id of its own there.
    expect(new Set(target.map(({ id }) => id)).size).toBe(4);
    expect(shape(editor.state.doc)).toEqual(shape(doc(p('a'))));
    expect(notices).toEqual([movedNotice('Plans')]);
  });

  /** Each case breaks the move in its own way and names the page the blocks go to. */
  const unreadPage = () => {
    createNode(index.doc, { id: 'unread', kind: 'page', title: 'Unread', parentId: null, userId: 'u' });
    store.failLoads = 2;
    return 'unread';
  };
  it.each([
    ['the page does not open', unreadPage],
    ['the page is in the trash', () => (trashNode(index.doc, 'plans'), 'plans')],
    ['the page is gone', () => (nodesMap(index.doc).delete('plans'), 'plans')],
    ['it is a folder', () => (createNode(index.doc, { id: 'f', kind: 'folder', parentId: null, userId: 'u' }), 'f')],
  ])('keeps the blocks here and says so when %s', async (_name, breakIt) => {
    const { editor, run } = page();
    const before = shape(editor.state.doc);
    const target = breakIt();
    const notices: string[] = [];
    expect(await move(run, editor, notices, target)).toBe(false);
    expect(shape(editor.state.doc)).toEqual(before);
    expect(notices).toEqual([MOVE_FAILED]);
  });

  it('keeps blocks changed while they were written there, so nothing typed is lost', async () => {
    const { editor, run } = page();
    const notices: string[] = [];
    const typingMeanwhile = async (id: string, blocks: PMNode[]) => {
      editor.dispatch(editor.state.tr.insertText('!', run.to - 2));
      await append(id, blocks);
    };
    const moved = moveBlocksAway(editor, run, { id: 'plans', title: 'Plans' }, typingMeanwhile, (text) => void notices.push(text));
    expect(await moved).toBe(false);
    expect(allBlocks(editor.state.doc).map(({ block }) => block.textContent)).toEqual(['a', 'b', 'child', 'c!']);
    expect(notices).toEqual([copiedNotice('Plans')]);
  });
});
