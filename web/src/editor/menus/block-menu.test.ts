// @vitest-environment happy-dom
import type { Node as PMNode } from '@tiptap/pm/model';
import type { Transaction } from '@tiptap/pm/state';
import { EditorView } from '@tiptap/pm/view';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { runOfBlock } from '../core/block-run';
import { createEditorState } from '../core/create-editor';
import { allBlocks } from '../schema/walk';
import { bookmark, code, doc, p, shape } from '../schema/test-notation';
import type { EditorCallbacks } from '../core/editor-context';
import { BlockMenu, type BlockMenuOptions } from './block-menu';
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
      moveBlocksTo: async (_pageId, blocks) => void written.push(...blocks.map((block) => block.textContent)),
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
