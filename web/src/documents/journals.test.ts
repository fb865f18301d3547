import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { journalId } from '../model/journal-date';
import { ensureJournal, previousJournal } from './journals';
import { trashNode } from './tree-changes';
import { getNode, listChildren } from './tree-queries';

describe('ensureJournal', () => {
  it('creates the journal page at the root, kept apart from the root listing', () => {
    const doc = new Y.Doc();
    const record = ensureJournal(doc, '2025-03-04', { locale: 'en-US', userId: 'u1' });
    expect(record).toMatchObject({
      id: 'jrnl-2025-03-04-00000',
      kind: 'page',
      title: 'Tuesday, March 4, 2025',
      parentId: null,
      journalDate: '2025-03-04',
      createdBy: 'u1',
    });
    expect(ensureJournal(doc, '2025-03-04', { userId: 'u2' })).toEqual(record);
    expect(listChildren(doc, null)).toEqual([]);
  });

  it('refuses "2025-02-30" as a journal date', () => {
    expect(() => ensureJournal(new Y.Doc(), '2025-02-30', { userId: 'u' })).toThrow('Invalid journal date: 2025-02-30');
    expect(() => previousJournal(new Y.Doc(), '2025-02-30')).toThrow('Invalid journal date: 2025-02-30');
  });

  it('restores a trashed journal page', () => {
    const doc = new Y.Doc();
    ensureJournal(doc, '2025-03-04', { userId: 'u' });
    trashNode(doc, journalId('2025-03-04'));
    expect(ensureJournal(doc, '2025-03-04', { userId: 'u' }).trashedAt).toBeUndefined();
    expect(getNode(doc, journalId('2025-03-04'))!.trashedAt).toBeUndefined();
  });
});

describe('previousJournal', () => {
  it('finds the nearest earlier journal within 14 days, skipping trashed ones', () => {
    const doc = new Y.Doc();
    for (const date of ['2025-02-10', '2025-02-20', '2025-02-27']) ensureJournal(doc, date, { userId: 'u' });
    trashNode(doc, journalId('2025-02-27'));
    expect(previousJournal(doc, '2025-03-01')).toBe('2025-02-20');
    expect(previousJournal(doc, '2025-02-20')).toBe('2025-02-10');
    expect(previousJournal(doc, '2025-02-10')).toBeNull();
    expect(previousJournal(doc, '2025-03-06')).toBe('2025-02-20');
    expect(previousJournal(doc, '2025-03-07')).toBeNull();
    expect(previousJournal(doc, '2025-02-24', 3)).toBeNull();
  });
});
