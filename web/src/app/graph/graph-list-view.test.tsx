// @vitest-environment happy-dom
import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { reactRootPerTest } from '../../testing/react-root';
import type { GraphNode } from '../../graph/graph-data';
import { graphNode } from '../../graph/testing/graph-node';
import { GraphListView } from './graph-list-view';

const root = reactRootPerTest();

const node = (id: string, title: string, kind: GraphNode['kind'] = 'page', linksIn = 0) => graphNode(id, { title, kind, linksIn });

function show(nodes: GraphNode[], onOpen = vi.fn(), focus: string | null = null) {
  root.render(<GraphListView nodes={nodes} linkCount={7} focus={focus} hrefOf={(n) => '/w/w1/p/' + n.id} onOpen={onOpen} />);
  return onOpen;
}

const titles = () => Array.from(root.container.querySelectorAll('tbody tr td:first-child'), (cell) => cell.textContent);

describe('the graph list view', () => {
  it('shows the first 1000 of 1500 rows and says how to narrow it', () => {
    show(Array.from({ length: 1500 }, (_, i) => node('n' + i, 'Page ' + i)));
    expect(root.container.querySelectorAll('tbody tr')).toHaveLength(1000);
    expect(root.container.textContent).toContain('Showing the first 1000 of 1500. Use search or the filters to narrow it.');
    expect(root.container.querySelector('caption')?.textContent).toBe('Pages and their links: 1500 pages, 7 links');
  });

  it('has no note at 1000 rows or fewer', () => {
    show(Array.from({ length: 1000 }, (_, i) => node('n' + i, 'Page ' + i)));
    expect(root.container.textContent).not.toContain('Showing the first');
  });

  it('sorts by links in first, and by a clicked column, reversing on a second click', () => {
    show([node('a', 'Beta', 'page', 1), node('b', 'alpha', 'page', 3), node('c', 'Gamma', 'page', 2)]);
    expect(titles()).toEqual(['alpha', 'Gamma', 'Beta']);
    const header = (label: string) => Array.from(root.container.querySelectorAll('th button')).find((b) => b.textContent?.startsWith(label)) as HTMLButtonElement;
    act(() => header('Title').click());
    expect(titles()).toEqual(['alpha', 'Beta', 'Gamma']);
    act(() => header('Title').click());
    expect(titles()).toEqual(['Gamma', 'Beta', 'alpha']);
    expect(header('Title').closest('th')?.getAttribute('aria-sort')).toBe('descending');
  });

  it('links pages and databases, leaves folders as text, opens with the new-tab key and marks the focus', () => {
    const onOpen = show([node('f', 'Folder', 'folder'), node('d', 'Tasks', 'database'), node('p', 'Notes')], vi.fn(), 'p');
    const links = Array.from(root.container.querySelectorAll('tbody a'));
    expect(links.map((a) => a.textContent)).toEqual(['Notes', 'Tasks']);
    act(() => links[0].dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, ctrlKey: true })));
    expect(onOpen).toHaveBeenCalledWith(expect.objectContaining({ id: 'p' }), true);
    expect(root.container.querySelector('tr[aria-current="true"]')?.getAttribute('data-node-id')).toBe('p');
  });
});
