// @vitest-environment happy-dom
import { EditorView } from '@tiptap/pm/view';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { doc, mention, p, pageLink } from '../schema/test-notation';
import { createEditorState } from './create-editor';
import type { BlobView, PageCallbacks, PageFileCallbacks, ResolvedPage } from './editor-context';
import { loadIconShapes } from '../../ui/icon-set';
vi.mock('../../ui/icon-set-data', async () => ({ ICON_SHAPES: (await import('../../ui/testing/icon-shapes')).FEW_ICON_SHAPES }));

let view: EditorView | null = null;
afterEach(() => {
  view?.destroy();
  view = null;
});

/** An editor over a mention of "a" and a page link to "b", with a host that knows `pages`. */
function mount(pages: Record<string, ResolvedPage | null | undefined>, opened: string[] = []) {
  const listeners = new Set<() => void>();
  const host: PageCallbacks = {
    search: async () => [],
    createPage: async () => 'new',
    resolvePage: (id) => pages[id],
    watch: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
  const state = createEditorState(doc(p('see ', mention('a')), pageLink('b')), { callbacks: { pages: host, onOpenPage: (id) => opened.push(id) } });
  view = new EditorView(document.body.appendChild(document.createElement('div')), { state });
  const shown = (selector: string) => {
    const element = view!.dom.querySelector<HTMLElement>(selector)!;
    return [element.textContent, element.dataset.pageState];
  };
  return { shown, changed: () => listeners.forEach((listener) => listener()), listeners };
}

describe('page mentions and page links', () => {
  it.each([
    ['icon and title', { title: 'Plans', icon: '🗺', trashed: false }, ['🗺Plans', 'known']],
    ['"Untitled" for an empty title', { title: '', trashed: false }, ['📄Untitled', 'known']],
    ['the page symbol for a symbol icon', { title: 'Plans', icon: 'star:blue', trashed: false }, ['📄Plans', 'known']],
    ['muted while in the trash', { title: 'Plans', trashed: true }, ['📄Plans', 'trashed']],
    ['"Deleted page" once it is gone', null, ['📄Deleted page', 'deleted']],
    ['"Page" while it is not known yet', undefined, ['📄Page', 'unknown']],
  ] as const)('show the page: %s', (_name, resolved, expected) => {
    const { shown } = mount({ a: resolved, b: resolved });
    expect(shown('.page-mention')).toEqual(expected);
    expect(shown('.page-link')).toEqual(expected);
  });

  it('follow the host’s changes and stop listening when the editor goes', () => {
    const pages: Record<string, ResolvedPage | null> = { a: { title: 'Plans', trashed: false }, b: { title: 'Notes', trashed: false } };
    const { shown, changed, listeners } = mount(pages);
    pages.a = { title: 'Roadmap', trashed: false };
    pages.b = null;
    changed();
    expect(shown('.page-mention')).toEqual(['📄Roadmap', 'known']);
    expect(shown('.page-link')).toEqual(['📄Deleted page', 'deleted']);
    view!.destroy();
    view = null;
    expect(listeners.size).toBe(0);
  });

  it('draw icon-set and uploaded icons, not the page symbol', async () => {
    const watched: string[] = [];
    const files = {
      watchBlob: (src: string, _target: Element | null, onChange: (view: BlobView) => void) => {
        watched.push(src);
        onChange({ status: 'ready', url: 'blob:http://app/icon' });
        return { retry() {}, stop() {} };
      },
    } as unknown as PageFileCallbacks;
    const pages: PageCallbacks = {
      search: async () => [],
      createPage: async () => 'new',
      resolvePage: (id) => ({ title: 'Plans', trashed: false, icon: id === 'a' ? 'lucide:inbox' : 'blob:' + 'c'.repeat(64) }),
    };
    const state = createEditorState(doc(p('see ', mention('a')), pageLink('b')), { callbacks: { pages, files } });
    view = new EditorView(document.body.appendChild(document.createElement('div')), { state });
    await loadIconShapes('inbox');
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(view.dom.querySelector('.page-mention .page-reference-icon svg')).not.toBeNull();
    expect(view.dom.querySelector('.page-link .page-reference-icon img')?.getAttribute('src')).toBe('blob:http://app/icon');
    expect(watched).toEqual(['blob:' + 'c'.repeat(64)]);
  });

  it('open their page on a click', () => {
    const opened: string[] = [];
    const { shown } = mount({ a: { title: 'Plans', trashed: false } }, opened);
    expect(shown('.page-mention')[0]).toBe('📄Plans');
    view!.dom.querySelector<HTMLElement>('.page-mention')!.click();
    view!.dom.querySelector<HTMLElement>('.page-link')!.click();
    expect(opened).toEqual(['a', 'b']);
  });
});
