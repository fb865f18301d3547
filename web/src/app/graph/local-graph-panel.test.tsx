// @vitest-environment happy-dom
// The test DOM has no WebGL, so the panel shows its neighbour list: what the graph would draw.
import { act } from 'react';
import * as Y from 'yjs';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { reactRootPerTest } from '../../testing/react-root';
import { MemoryStore } from '../../store/memory/memory-store';
import { createNode } from '../../documents/tree-changes';
import { nodesMap } from '../../model/node-record';
import { mention, p, withId, writeBlocks, type BlockSpec } from '../../store/search/testing/page-fixture';
import { localGraphOpen, openLocalGraph, setLocalGraphOpen } from '../../navigation/page-screen/local-graph-open';
import { NO_LINKS } from './graph-screen';
import { LocalGraphPanel } from './local-graph-panel';

// sigma needs WebGL as soon as it loads.
vi.mock('../../graph/graph-renderer', () => ({ webglAvailable: () => false }));
vi.mock('./graph-canvas', () => ({ GraphCanvas: () => null }));

const mount = reactRootPerTest();

function workspace() {
  const store = new MemoryStore();
  const index = new Y.Doc();
  index.on('update', (update: Uint8Array) => void store.appendUpdates('ws:w1:index', [update]));
  const addPage = (id: string, title: string) => createNode(index, { id, kind: 'page', title, parentId: null, userId: 'u' });
  const write = (id: string, ...blocks: BlockSpec[]) => {
    const doc = new Y.Doc();
    doc.on('update', (update: Uint8Array) => void store.appendUpdates('ws:w1:page:' + id, [update]));
    writeBlocks(doc, blocks);
  };
  const navigated: string[] = [];
  const render = (pageId: string) =>
    mount.render(<LocalGraphPanel store={store} handle={store} workspaceId="w1" pageId={pageId} index={index} docked width={360} onNavigate={(path) => navigated.push(path)} />);
  return { index, addPage, write, render, navigated };
}

async function until(check: () => boolean): Promise<void> {
  for (let i = 0; i < 500 && !check(); i++) await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
  expect(check()).toBe(true);
}

const neighbours = () => [...mount.container.querySelectorAll('[data-neighbours] li')].map((el) => el.textContent).sort();
const count = () => mount.container.querySelector('[data-local-count]')?.textContent;
const button = (label: string) =>
  [...mount.container.querySelectorAll('button')].find((el) => el.getAttribute('aria-label') === label || el.textContent?.startsWith(label)) as HTMLButtonElement;
const linkNamed = (text: string) => [...mount.container.querySelectorAll('a')].find((el) => el.textContent === text) as HTMLAnchorElement;

/** Home links to Plans and Notes; Plans links to Budget; Old (trashed) links to Home. */
function linkedWorkspace() {
  const ws = workspace();
  for (const [id, title] of [['H', 'Home'], ['P', 'Plans'], ['N', 'Notes'], ['B', 'Budget'], ['O', 'Old'], ['L', 'Lonely']]) ws.addPage(id, title);
  ws.write('H', withId('h1', p(mention('P'), ' and ', mention('N'))));
  ws.write('P', withId('p1', p('see ', mention('B'))));
  ws.write('O', withId('o1', p(mention('H'))));
  act(() => void ws.index.transact(() => (nodesMap(ws.index).get('O') as Y.Map<unknown>).set('trashedAt', 5)));
  return ws;
}

describe('the local graph panel', () => {
  afterEach(() => setLocalGraphOpen(false));

  it('shows the page’s neighbours at depth 1, their neighbours too at depth 2, never a trashed page', async () => {
    const ws = linkedWorkspace();
    ws.render('H');
    await until(() => neighbours().length === 2);
    expect(neighbours()).toEqual(['Notes', 'Plans']);
    expect(count()).toBe('3 pages, 2 links');
    expect(button('Depth 1').getAttribute('aria-pressed')).toBe('true');

    act(() => button('Depth 2').click());
    expect(neighbours()).toEqual(['Budget', 'Notes', 'Plans']);
    expect(count()).toBe('4 pages, 3 links');
    expect(mount.container.textContent).not.toContain(NO_LINKS);
  });

  it('says there are no links yet for a page with no neighbour', async () => {
    const ws = linkedWorkspace();
    ws.render('L');
    await until(() => mount.container.textContent!.includes(NO_LINKS));
    expect(neighbours()).toEqual([]);
    expect(count()).toBe('1 page, 0 links');
  });

  it('opens a neighbour, the full graph focused on the page, and closes', async () => {
    const ws = linkedWorkspace();
    openLocalGraph();
    ws.render('H');
    await until(() => neighbours().length === 2);
    act(() => linkNamed('Plans').click());
    act(() => linkNamed('Open full graph').click());
    expect(ws.navigated).toEqual(['/w/w1/p/P', '/w/w1/graph?focus=H']);
    act(() => button('Close local graph').click());
    expect(localGraphOpen()).toBe(false);
  });

  it('lists the pages linking here under "Linked from" with their count', async () => {
    const ws = linkedWorkspace();
    ws.render('B');
    await until(() => button('Linked from')?.textContent === 'Linked from 1');
    act(() => button('Linked from').click());
    await until(() => mount.container.querySelector('[data-source="P"]') !== null);
    expect(mount.container.textContent).not.toContain('No page links here yet.');

    ws.render('L');
    await until(() => button('Linked from')?.textContent === 'Linked from 0');
    act(() => button('Linked from').click());
    expect(mount.container.textContent).toContain('No page links here yet.');
  });
});
