// The trail above a page: the workspace, each ancestor by its title with the address it opens, then the page.
import * as Y from 'yjs';
import { describe, expect, it } from 'vitest';
import { createNode } from '../../documents/tree-changes';
import { nodesMap } from '../../model/node-record';
import { breadcrumbTrail, type Crumb } from './breadcrumb';

function tree(): Y.Doc {
  const index = new Y.Doc();
  createNode(index, { id: 'notes', kind: 'folder', title: 'Notes', parentId: null, userId: 'u' });
  createNode(index, { id: 'plan', kind: 'page', title: '', parentId: 'notes', userId: 'u' });
  createNode(index, { id: 'step', kind: 'page', title: 'First step', parentId: 'plan', userId: 'u' });
  createNode(index, { id: 'tasks', kind: 'database', title: 'Tasks', parentId: 'notes', userId: 'u' });
  createNode(index, { id: 'row', kind: 'page', title: '', parentId: 'tasks', userId: 'u' });
  createNode(index, { id: 'jrnl-2026-03-01-00000', kind: 'page', title: '', journalDate: '2026-03-01', parentId: null, userId: 'u' });
  return index;
}

const home: Crumb = { label: 'Home base', path: '/w/ws', wide: true };
const notes: Crumb = { label: 'Notes', path: '/w/ws/?folder=notes', wide: true };

describe('the breadcrumb', () => {
  it.each<[string, string, Crumb[]]>([
    ['a page at the top', 'notes', [home, { label: 'Notes' }]],
    [
      'a page two levels down, an untitled ancestor named "Untitled"',
      'step',
      [home, notes, { label: 'Untitled', path: '/w/ws/p/plan', wide: true }, { label: 'First step' }],
    ],
    ["a database's row, after the database it opens", 'row', [home, notes, { label: 'Tasks', path: '/w/ws/d/tasks', wide: true }, { label: 'Untitled' }]],
    ['a written journal day, by its date', 'jrnl-2026-03-01-00000', [home, { label: 'Sunday, March 1, 2026' }]],
    ['a journal day not written yet', 'jrnl-2026-04-02-00000', [home, { label: 'Journal' }]],
    ['an id nothing has', 'gone', [home, { label: 'Untitled' }]],
  ])('for %s', (_, id, trail) => {
    expect(breadcrumbTrail(tree(), 'ws', 'Home base', id, 'en-US')).toEqual(trail);
  });

  it('ends the walk at a loop in a damaged parent chain', () => {
    const index = tree();
    // notes → step → plan → notes
    index.transact(() => (nodesMap(index).get('notes') as Y.Map<unknown>).set('parentId', 'step'));
    expect(breadcrumbTrail(index, 'ws', 'Home base', 'plan', 'en-US').map((crumb) => crumb.label)).toEqual(['Home base', 'First step', 'Notes', 'Untitled']);
  });
});
