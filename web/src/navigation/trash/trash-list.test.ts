import { describe, expect, it } from 'vitest';
import { buildTree } from '../../documents/testing/tree-fixture';
import { trashNode } from '../../documents/tree-changes';
import { searchTrash, trashEntries } from './trash-list';

describe('the trash list', () => {
  it('tells where each entry was and when, lists a trashed folder without what went with it, and searches titles', () => {
    const index = buildTree(`
      folder Work
        folder Notes
          page Plan
          page Draft
      database Tasks
        page Row
      page Loose
    `);
    trashNode(index, 'Draft');
    trashNode(index, 'Notes');
    trashNode(index, 'Row');
    trashNode(index, 'Loose');
    const entries = trashEntries(index, 'en-GB');
    const day = new Intl.DateTimeFormat('en-GB', { day: 'numeric', month: 'short', year: 'numeric' }).format(new Date());
    expect(entries.map((e) => [e.title, e.line]).sort()).toEqual(
      [
        ['Draft', 'From Work / Notes · Trashed ' + day],
        ['Loose', 'Trashed ' + day],
        ['Notes', 'From Work · Trashed ' + day],
        ['Row', 'In Tasks · Trashed ' + day],
      ].sort(),
    );
    expect(searchTrash(entries, '  no ').map((e) => e.title)).toEqual(['Notes']);
    expect(searchTrash(entries, 'o')).toHaveLength(3);
    expect(searchTrash(entries, '')).toHaveLength(4);
  });

  it('dates entries in the default format when the locale is one Intl refuses, as a webview under LANG=C gives', () => {
    const index = buildTree('page Loose');
    trashNode(index, 'Loose');
    expect(trashEntries(index, 'C')[0].line).toMatch(/^Trashed \S/);
  });
});
