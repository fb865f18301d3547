// @vitest-environment happy-dom
import { act } from 'react';
import * as Y from 'yjs';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reactRootPerTest } from '../../../testing/react-root';
import { MemoryStore } from '../../../store/memory/memory-store';
import { createNode } from '../../../documents/tree-changes';
import { nodesMap } from '../../../model/node-record';
import { mention, p, withId, writeBlocks, type BlockSpec } from '../../../store/search/testing/page-fixture';
import type { DocHandle } from '../../../documents/doc-manager';
import {
  BacklinksPanel,
  GROUPS_WINDOWED_ABOVE,
  LINK_FAILED_CHANGED,
  LINK_FAILED_UNAVAILABLE,
  LINK_REMOVED,
  LINKED_FROM,
  NO_MENTIONS,
  UNDO_FAILED,
  UNLINKED_MENTIONS,
  UNLINKED_OPEN_KEY,
  type PanelNotice,
} from './backlinks-panel';
import { boldParts, groupBacklinks, lineHref } from './backlink-data';

const mount = reactRootPerTest();

/** A workspace in a memory store: the index and page documents write every change through to it. */
function workspace() {
  const store = new MemoryStore();
  const index = new Y.Doc();
  index.on('update', (update: Uint8Array) => void store.appendUpdates('ws:w1:index', [update]));
  const pages = new Map<string, Y.Doc>();
  const addPage = (id: string, title: string, parentId: string | null = null) =>
    createNode(index, { id, kind: 'page', title, parentId, userId: 'u' });
  const write = (id: string, ...blocks: BlockSpec[]) => {
    let doc = pages.get(id);
    if (!doc) {
      doc = new Y.Doc();
      doc.on('update', (update: Uint8Array) => void store.appendUpdates('ws:w1:page:' + id, [update]));
      pages.set(id, doc);
    }
    const content = doc.getXmlFragment('content');
    doc.transact(() => content.delete(0, content.length));
    writeBlocks(doc, blocks);
  };
  const notices: { message: string; notice?: PanelNotice }[] = [];
  const released: string[] = [];
  const openPage = async (id: string) => {
    const doc = pages.get(id);
    if (!doc) throw new Error('not available');
    return { doc, release: () => released.push(id) } as unknown as DocHandle;
  };
  const render = (pageId: string, options: { navigated?: string[]; readOnly?: boolean } = {}) =>
    mount.render(
      <BacklinksPanel
        store={store}
        handle={store}
        workspaceId="w1"
        pageId={pageId}
        index={index}
        onNavigate={(path) => options.navigated?.push(path)}
        openPage={openPage}
        readOnly={options.readOnly}
        notify={(message, notice) => notices.push({ message, notice })}
      />,
    );
  return { store, index, pages, addPage, write, render, notices, released };
}

/** Waits for the condition while the store's notices and the panel's reloads run. */
async function until(check: () => boolean): Promise<void> {
  for (let i = 0; i < 500 && !check(); i++) await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
  expect(check()).toBe(true);
}

const panel = () => mount.container.querySelector('[data-backlinks]');
const sources = () => [...mount.container.querySelectorAll('[data-source]')].map((el) => el.querySelector('a')?.textContent);
const lines = () => [...mount.container.querySelectorAll('[data-line]')].map((el) => el.textContent);
const button = (label: string) =>
  [...mount.container.querySelectorAll('button')].find((el) => el.textContent?.startsWith(label)) as HTMLButtonElement | undefined;

beforeEach(() => localStorage.clear());

describe('the backlinks panel over the store', () => {
  it('lists a page once another links to it and drops it when the link goes, never the page itself', async () => {
    const ws = workspace();
    ws.addPage('T', 'Project Alpha');
    ws.addPage('F', 'Folder of plans');
    ws.addPage('A', 'Weekly review', 'F');
    ws.write('T', withId('t1', p('see ', mention('T'))));
    ws.write('A', withId('a1', p('nothing yet')));
    ws.render('T');
    await until(() => panel() !== null);
    expect(sources()).toEqual([]);

    ws.write('A', withId('a1', p('follow up on ', mention('T'))));
    await until(() => sources().length === 1);
    expect(sources()).toEqual(['Weekly review']);
    expect(mount.container.querySelector('[data-source]')?.textContent).toContain('in Folder of plans');
    expect(button(LINKED_FROM)?.textContent).toBe(LINKED_FROM + '1');
    expect(lines()).toEqual(['follow up on Project Alpha']);
    expect(mount.container.querySelector<HTMLAnchorElement>('[data-line]')?.getAttribute('href')).toBe('/w/w1/p/A#block-a1');

    ws.write('A', withId('a1', p('done')));
    await until(() => sources().length === 0);
  });

  it('shows three lines of a source and a button for the rest; a trashed source is left out', async () => {
    const ws = workspace();
    ws.addPage('T', 'Project Alpha');
    ws.addPage('A', 'Log');
    ws.addPage('B', 'Old notes');
    ws.write('A', ...['1', '2', '3', '4', '5'].map((n) => withId('a' + n, p('line ' + n + ' ', mention('T')))));
    ws.write('B', withId('b1', p(mention('T'))));
    ws.render('T');
    await until(() => sources().length === 2);
    expect(lines()).toHaveLength(4);
    act(() => void ws.index.transact(() => (nodesMap(ws.index).get('B') as Y.Map<unknown>).set('trashedAt', 5)));
    await until(() => sources().length === 1);
    act(() => button('+2 more')!.click());
    expect(lines()).toEqual(['line 1 Project Alpha', 'line 2 Project Alpha', 'line 3 Project Alpha', 'line 4 Project Alpha', 'line 5 Project Alpha']);
    expect(button('+')).toBeUndefined();
  });

  it('finds a plain mention of the title once its section opens, and forgets it once linked', async () => {
    const ws = workspace();
    ws.addPage('T', 'Project Alpha');
    ws.addPage('C', 'Meeting');
    ws.write('C', withId('c1', p('see project alpha notes')));
    const navigated: string[] = [];
    ws.render('T', { navigated });
    await until(() => button(UNLINKED_MENTIONS) !== undefined);
    expect(mount.container.querySelector('[data-mention]')).toBeNull();
    act(() => button(UNLINKED_MENTIONS)!.click());
    expect(localStorage.getItem(UNLINKED_OPEN_KEY)).toBe('1');
    await until(() => mount.container.querySelector('[data-mention]') !== null);
    const hit = mount.container.querySelector('[data-mention]')!;
    expect([...hit.querySelectorAll('b')].map((b) => b.textContent)).toEqual(['project', 'alpha']);
    expect(button(UNLINKED_MENTIONS)?.textContent).toBe(UNLINKED_MENTIONS + '1');
    act(() => hit.querySelector('a')!.click());
    expect(navigated).toEqual(['/w/w1/p/C#block-c1']);

    ws.write('C', withId('c1', p('see ', mention('T'), ' notes')));
    await until(() => mount.container.querySelector('[data-mention]') === null && sources().length === 1);
    expect(mount.container.textContent).toContain(NO_MENTIONS);
  });

  it('renders nothing for a page nobody links to whose title cannot be mentioned', async () => {
    const ws = workspace();
    ws.addPage('T', 'Notes');
    ws.addPage('C', 'Other');
    ws.write('C', withId('c1', p('my notes')));
    let answered = 0;
    const backlinks = ws.store.backlinks.bind(ws.store);
    ws.store.backlinks = async (...args) => {
      const found = await backlinks(...args);
      answered++;
      return found;
    };
    ws.render('T');
    await until(() => answered > 0);
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(mount.container.innerHTML).toBe('');
  });
});

describe('a long list of linking pages', () => {
  // The test DOM lays nothing out: each drawn group measures 72 px tall.
  beforeEach(() => {
    const plain = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'offsetHeight')!.get!;
    vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockImplementation(function (this: HTMLElement) {
      return this.hasAttribute('data-index') ? 72 : plain.call(this);
    });
    // and the list moves up as its scroller scrolls.
    const rect = Element.prototype.getBoundingClientRect;
    vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
      if (!this.hasAttribute('data-windowed')) return rect.call(this);
      const top = -(this.closest('main')?.scrollTop ?? 0);
      return { ...rect.call(this).toJSON(), top, y: top, toJSON: () => ({}) } as DOMRect;
    });
  });
  afterEach(() => vi.restoreAllMocks());

  /** The panel inside a page scroller 600 px tall, with `sources` pages each linking once to T. */
  async function longList(sourceCount: number) {
    const ws = workspace();
    ws.addPage('T', 'Project Alpha');
    for (let i = 0; i < sourceCount; i++) {
      ws.addPage('S' + i, 'Source ' + i);
      ws.write('S' + i, withId('s' + i, p('about ', mention('T'))));
    }
    let scroller: HTMLElement | null = null;
    const frame = (element: HTMLElement | null) => {
      if (!element) return;
      scroller = element;
      for (const [key, value] of Object.entries({ clientWidth: 800, clientHeight: 600, offsetWidth: 800, offsetHeight: 600 }))
        Object.defineProperty(element, key, { configurable: true, value });
      // Nothing overflows in the test DOM, so its own scrollTop would stay at 0.
      Object.defineProperty(element, 'scrollTop', { configurable: true, writable: true, value: 0 });
    };
    mount.render(
      <main ref={frame} data-screen="page" style={{ overflowY: 'auto' }}>
        <BacklinksPanel store={ws.store} handle={ws.store} workspaceId="w1" pageId="T" index={ws.index} onNavigate={() => {}} />
      </main>,
    );
    await until(() => button(LINKED_FROM)?.textContent === LINKED_FROM + sourceCount);
    return { scroll: (top: number) => act(() => {
      scroller!.scrollTop = top;
      scroller!.dispatchEvent(new Event('scroll'));
    }) };
  }

  it.each([
    { count: GROUPS_WINDOWED_ABOVE, windowed: false },
    { count: GROUPS_WINDOWED_ABOVE + 1, windowed: true },
    { count: 200, windowed: true },
  ])('$count source pages: windowed $windowed', async ({ count, windowed }) => {
    await longList(count);
    const drawn = sources();
    expect(drawn.length).toBeGreaterThan(0);
    expect(mount.container.querySelector('[data-windowed]') !== null).toBe(windowed);
    if (!windowed) {
      expect(drawn).toHaveLength(count);
      return;
    }
    // 600 px of 72 px rows and six either side: far fewer than all of them.
    expect(drawn.length).toBeLessThan(20);
    expect(mount.container.querySelector('[data-source]')?.getAttribute('aria-setsize')).toBe(String(count));
  });

  it('draws the groups that scroll into view and drops those that leave it', async () => {
    const list = await longList(200);
    const at = (i: number) => mount.container.querySelector('[data-windowed] > [data-index="' + i + '"]');
    expect(at(0)).not.toBeNull();
    list.scroll(72 * 150);
    await until(() => at(150) !== null);
    expect(at(0)).toBeNull();
    const row = at(150);
    expect(row?.getAttribute('aria-posinset')).toBe('151');
  });
});

describe('linking a mention from the panel', () => {
  async function mentionedWorkspace(options: { readOnly?: boolean } = {}) {
    localStorage.setItem(UNLINKED_OPEN_KEY, '1');
    const ws = workspace();
    ws.addPage('T', 'Project Alpha');
    ws.addPage('C', 'Meeting');
    ws.write('C', withId('c1', p('see project alpha notes')));
    ws.render('T', options);
    await until(() => mount.container.querySelector('[data-mention]') !== null);
    return ws;
  }
  const text = (ws: ReturnType<typeof workspace>) => ws.pages.get('C')!.getXmlFragment('content').toString();

  it('links the mention in the source page, lists the new backlink, and undoes it', async () => {
    const ws = await mentionedWorkspace();
    await act(async () => button('Link')!.click());
    expect(text(ws)).toContain('<pagemention pageId="T">');
    expect(mount.container.querySelector('[data-mention]')).toBeNull();
    const [linked] = ws.notices;
    expect(linked.message).toBe('Linked in Meeting');
    expect(linked.notice?.action?.label).toBe('Undo');
    await until(() => sources().length === 1);
    expect(ws.released).toEqual([]);

    act(() => linked.notice!.action!.onClick());
    expect(ws.notices.at(-1)?.message).toBe(LINK_REMOVED);
    expect(ws.released).toEqual(['C']);
    expect(text(ws)).not.toContain('pagemention');
    expect(text(ws)).toContain('see project alpha notes');
    await until(() => sources().length === 0 && mount.container.querySelector('[data-mention]') !== null);
  });

  it('cannot undo once the mention was edited away', async () => {
    const ws = await mentionedWorkspace();
    await act(async () => button('Link')!.click());
    ws.write('C', withId('c1', p('rewritten')));
    act(() => ws.notices[0].notice!.action!.onClick());
    expect(ws.notices.at(-1)?.message).toBe(UNDO_FAILED);
    expect(text(ws)).toContain('rewritten');
  });

  it('says so when the text no longer holds the title, and changes nothing', async () => {
    const ws = await mentionedWorkspace();
    // The document moved on since the index saw it.
    const changed = new Y.Doc();
    writeBlocks(changed, [withId('c1', p('see project beta notes'))]);
    ws.pages.set('C', changed);
    await act(async () => button('Link')!.click());
    expect(ws.notices).toEqual([{ message: LINK_FAILED_CHANGED }]);
    expect(ws.released).toEqual(['C']);
    expect(changed.getXmlFragment('content').toString()).not.toContain('pagemention');
    expect(mount.container.querySelector('[data-mention]')).not.toBeNull();
  });

  it('says so when the source page cannot be opened', async () => {
    const ws = await mentionedWorkspace();
    ws.pages.delete('C');
    await act(async () => button('Link')!.click());
    expect(ws.notices).toEqual([{ message: LINK_FAILED_UNAVAILABLE }]);
  });

  it('offers no "Link" in a read-only workspace', async () => {
    await mentionedWorkspace({ readOnly: true });
    expect(button('Link')).toBeUndefined();
    expect(mount.container.querySelector('[data-mention] a')?.textContent).toBe('Open');
  });
});

describe('backlink helpers', () => {
  it('groups lines by source in the order of first appearance, leaving out the page and dead sources', () => {
    const line = (sourceId: string, blockId: string) => ({ sourceId, blockId, kind: 1, context: blockId });
    const groups = groupBacklinks([line('B', 'b1'), line('T', 't1'), line('A', 'a1'), line('B', 'b2'), line('X', 'x1')], 'T', (id) => id !== 'X');
    expect(groups.map((g) => [g.sourceId, g.lines.map((l) => l.blockId)])).toEqual([
      ['B', ['b1', 'b2']],
      ['A', ['a1']],
    ]);
  });

  it.each([
    ['b1', '/w/w%201/p/A#block-b1'],
    [null, '/w/w%201/p/A'],
    ['canvas:e1:b2', '/w/w%201/p/A?mode=canvas#canvas:e1:b2'],
  ])('addresses the line %s', (blockId, href) => {
    expect(lineHref('w 1', 'A', blockId)).toBe(href);
  });

  it('bolds the ranges, skipping one that starts inside the previous', () => {
    expect(boldParts('alpha beta gamma', [[0, 5], [3, 8], [6, 10]])).toEqual([
      { text: 'alpha', bold: true },
      { text: ' ', bold: false },
      { text: 'beta', bold: true },
      { text: ' gamma', bold: false },
    ]);
  });
});
