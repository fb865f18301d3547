// A journal day without a node gets one on the first change made here, never for changes that arrive from the
// store, another tab or the server, and only once.
import * as Y from 'yjs';
import { describe, expect, it } from 'vitest';
import { markRemoteOrigin, ORIGIN_LOCAL, ORIGIN_REMOTE_SYNC, ORIGIN_REMOTE_TAB, ORIGIN_STORAGE } from '../../documents/origins';
import { listNodes } from '../../documents/tree-queries';
import { journalOnFirstEdit } from './journal-day';

const DAY = 'jrnl-2031-05-04-00000';
const edit = (page: Y.Doc, origin: unknown, text = 'x') => page.transact(() => page.getText('probe').insert(0, text), origin);

describe('a journal day opened before it has a page', () => {
  const provider = {};
  markRemoteOrigin(provider);

  it.each([
    ['read from the store', ORIGIN_STORAGE],
    ['from another tab', ORIGIN_REMOTE_TAB],
    ['from the server', ORIGIN_REMOTE_SYNC],
    ["from a sync provider's own origin", provider],
  ])('makes no node for a change %s', (_, origin) => {
    const index = new Y.Doc();
    const page = new Y.Doc();
    journalOnFirstEdit(page, index, DAY, { userId: 'u', locale: 'en-US' });
    edit(page, origin);
    expect(listNodes(index)).toEqual([]);
  });

  it('makes the day at the root on the first change made here, once', () => {
    const index = new Y.Doc();
    const page = new Y.Doc();
    journalOnFirstEdit(page, index, DAY, { userId: 'u', locale: 'en-US' });
    edit(page, ORIGIN_LOCAL);
    edit(page, null);
    expect(listNodes(index).map((node) => [node.id, node.journalDate, node.parentId, node.title])).toEqual([[DAY, '2031-05-04', null, 'Sunday, May 4, 2031']]);
  });

  it('makes nothing once stopped', () => {
    const index = new Y.Doc();
    const page = new Y.Doc();
    journalOnFirstEdit(page, index, DAY, { userId: 'u' })();
    edit(page, ORIGIN_LOCAL);
    expect(listNodes(index)).toEqual([]);
  });
});
