import { describe, expect, it } from 'vitest';
import { buildTree } from '../../documents/testing/tree-fixture';
import { trashNode } from '../../documents/tree-changes';
import { searchTrash, trashEntries } from './trash-list';
import { deleteEntryDescription, deletePageDescription, emptyTrashDescription } from './trash-texts';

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

describe('the delete-for-good questions', () => {
  it.each([
    [1, false, "1 item and everything inside will be deleted from this device. This can't be undone."],
    [3, false, "3 items and everything inside will be deleted from this device. This can't be undone."],
    [1, true, "1 item and everything inside will be deleted from this device now, and from the server after 30 days. This can't be undone."],
    [3, true, "3 items and everything inside will be deleted from this device now, and from the server after 30 days. This can't be undone."],
  ])('emptying %i entries (on a server: %s)', (entries, onServer, text) => {
    expect(emptyTrashDescription(entries, onServer)).toBe(text);
  });

  it.each([
    [false, "It and everything inside it will be removed from this device. This can't be undone.", "The page and its content will be removed from this device. This can't be undone."],
    [true, "It and everything inside it will be deleted from this device now, and from the server after 30 days. This can't be undone.", "The page and its content will be deleted from this device now, and from the server after 30 days. This can't be undone."],
  ])('one entry and one trashed page (on a server: %s)', (onServer, entry, page) => {
    expect(deleteEntryDescription(onServer)).toBe(entry);
    expect(deletePageDescription(onServer)).toBe(page);
  });
});
