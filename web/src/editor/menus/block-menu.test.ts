// @vitest-environment happy-dom
import type { Node as PMNode } from '@tiptap/pm/model';
import type { Transaction } from '@tiptap/pm/state';
import { EditorView } from '@tiptap/pm/view';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { runOfBlock } from '../core/block-run';
import { createEditorState } from '../core/create-editor';
import { allBlocks } from '../schema/walk';
import { bookmark, code, database, doc, p, shape, table } from '../schema/test-notation';
import type { EditorCallbacks } from '../core/editor-context';
import { BlockMenu, type BlockMenuOptions } from './block-menu';
import { setHostReadOnly } from '../core/read-only';
import { prepareEditorDom } from '../../testing/editor-dom';

prepareEditorDom();

let view: EditorView | null = null;
let menu: BlockMenu | null = null;
afterEach(() => {
  menu?.destroy();
  view?.destroy();
  menu = view = null;
});

/** The menu opened on the block holding `text`; `elsewhere` then changes the page as another writer would. */
function openOn(start: PMNode, text: string, options: BlockMenuOptions = {}, callbacks: EditorCallbacks = {}) {
  view = new EditorView(document.body.appendChild(document.createElement('div')), { state: createEditorState(start, { callbacks }) });
  menu = new BlockMenu(view, options);
  const at = allBlocks(view.state.doc).find((entry) => entry.block.textContent === text)!.pos;
  menu.open(runOfBlock(view.state.doc, at)!, new DOMRect());
  const v = view;
  return {
    elsewhere: (change: (tr: Transaction) => void) => {
      const tr = v.state.tr;
      change(tr);
      v.dispatch(tr);
    },
    click: (label: string) => document.querySelector<HTMLButtonElement>(`.block-menu [aria-label="${label}"]`)!.click(),
    page: () => shape(v.state.doc),
  };
}

describe('the block menu after the page changed elsewhere while it was open', () => {
  it('deletes its own block, not the one now standing at its old place', () => {
    const { elsewhere, click, page } = openOn(doc(p('aa'), p('bb'), p('cc')), 'bb');
    elsewhere((tr) => tr.insert(1, p('zz')));
    click('Delete');
    expect(page()).toEqual(shape(doc(p('zz'), p('aa'), p('cc'))));
  });

  it('turns the block into another type with the text it holds now', () => {
    const { elsewhere, click, page } = openOn(doc(p('aa'), p('bb')), 'bb');
    elsewhere((tr) => tr.insertText('more ', allBlocks(tr.doc)[1].pos + 2));
    click('Turn into');
    click('Code');
    expect(page()).toEqual(shape(doc(p('aa'), code(null, 'more bb'))));
  });

  it('does nothing once its block is gone', () => {
    const { elsewhere, click, page } = openOn(doc(p('aa'), p('bb'), p('cc')), 'bb');
    elsewhere((tr) => {
      const bb = allBlocks(tr.doc)[1];
      tr.delete(bb.pos, bb.pos + bb.container.nodeSize);
    });
    click('Duplicate');
    expect(page()).toEqual(shape(doc(p('aa'), p('cc'))));
  });

  it('moves the blocks as they are now to the chosen page and removes them here', async () => {
    const written: string[] = [];
    const notices: string[] = [];
    const { elsewhere, click, page } = openOn(doc(p('aa'), p('bb')), 'bb', {
      searchPages: async () => [{ id: 'other', title: 'Other', path: [] }],
      moveBlocksToPage: async (_pageId, blocks) => void written.push(...blocks.map((block) => block.textContent)),
      onNotice: (text) => void notices.push(text),
    });
    click('Move to…');
    await expect.poll(() => document.querySelector('.block-menu [role="option"]')).not.toBeNull();
    elsewhere((tr) => tr.insertText('new ', allBlocks(tr.doc)[1].pos + 2));
    document.querySelector<HTMLElement>('.block-menu [role="option"]')!.click();
    await expect.poll(() => notices).toEqual(['Moved to “Other”']);
    expect(written).toEqual(['new bb']);
    expect(page()).toEqual(shape(doc(p('aa'))));
  });
});

describe('the block menu of a bookmark', () => {
  const labels = () => [...document.querySelectorAll<HTMLButtonElement>('.block-menu [aria-label]')].map((item) => item.getAttribute('aria-label'));

  it('offers "Refresh preview" between its link items while previews are available, and asks for one', async () => {
    const fetch = vi.fn(async () => ({ title: 'Fresh', description: null, image: null, favicon: null }));
    const { click } = openOn(doc(bookmark('https://example.com/a')), '', {}, { linkPreview: { available: () => true, fetch } });
    const shown = labels();
    expect(shown.slice(shown.indexOf('Copy link'), shown.indexOf('Turn into link') + 1)).toEqual(['Copy link', 'Refresh preview', 'Turn into link']);
    click('Refresh preview');
    expect(fetch).toHaveBeenCalledWith('https://example.com/a', expect.any(AbortSignal));
    await vi.waitFor(() => expect(view!.dom.querySelector('.media-bookmark-title')?.textContent).toBe('Fresh'));
  });

  it.each<[string, PMNode, EditorCallbacks]>([
    ['previews are not available', doc(bookmark('https://example.com/a')), { linkPreview: { available: () => false, fetch: vi.fn() } }],
    ['there is no preview service', doc(bookmark('https://example.com/a')), {}],
  ])('leaves "Refresh preview" out when %s', (_case, start, callbacks) => {
    openOn(start, '', {}, callbacks);
    expect(labels()).toContain('Copy link');
    expect(labels()).not.toContain('Refresh preview');
  });
});

describe('the block menu of a database on the page', () => {
  const labels = () => [...document.querySelectorAll<HTMLButtonElement>('.block-menu [aria-label]')].map((item) => item.getAttribute('aria-label'));
  const host = (lives: boolean, trashed: boolean) => ({ livesHere: vi.fn(() => lives), trash: vi.fn(() => trashed) });

  it.each<[string, boolean, boolean, PMNode[]]>([
    ['trashes the database, then removes its block', true, true, [p('aa')]],
    ['keeps the block when the database could not be trashed', true, false, [p('aa'), database('db1')]],
  ])('"Delete database" %s', (_case, lives, trashed, after) => {
    const inlineDatabase = host(lives, trashed);
    const { click, page } = openOn(doc(p('aa'), database('db1')), '', { inlineDatabase });
    expect(labels().slice(-2)).toEqual(['Delete database', 'Delete']);
    click('Delete database');
    expect(inlineDatabase.trash).toHaveBeenCalledWith('db1');
    expect(page()).toEqual(shape(doc(...after)));
  });

  it('leaves "Delete database" out for a database that lives elsewhere, and on a read-only page', () => {
    openOn(doc(p('aa'), database('db1')), '', { inlineDatabase: host(false, true) });
    expect(labels()).not.toContain('Delete database');
    menu!.destroy();
    view!.destroy();
    const inlineDatabase = host(true, true);
    view = new EditorView(document.body.appendChild(document.createElement('div')), { state: createEditorState(doc(p('aa'), database('db1'))) });
    view.dispatch(setHostReadOnly(view.state.tr, true));
    menu = new BlockMenu(view, { inlineDatabase });
    menu.open(runOfBlock(view.state.doc, allBlocks(view.state.doc)[1].pos)!, new DOMRect());
    expect(labels()).not.toContain('Delete database');
  });

  it('says under "Turn into database" that undo brings the table back and keeps the database', () => {
    openOn(doc(table({}, [['a', 'b']])), 'ab', { turnTableIntoDatabase: vi.fn() });
    const item = document.querySelector<HTMLButtonElement>('.block-menu [aria-label="Turn into database"]')!;
    expect(item.querySelector('.editor-menu-hint')?.textContent?.trim()).toBe('Undo restores the table; the database stays');
  });
});
