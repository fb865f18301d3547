// A journal day opened by its address before it has a page: the page shows empty, and its node is made only on the
// first change somebody makes here, so a day that is only looked at leaves nothing behind. Changes read from the
// store, another tab or the server are not somebody typing here.
import { useEffect } from 'react';
import type * as Y from 'yjs';
import type { DocManager } from '../../documents/doc-manager';
import { ensureJournal } from '../../documents/journals';
import { isMarkedRemoteOrigin, ORIGIN_REMOTE_SYNC, ORIGIN_REMOTE_TAB, ORIGIN_STORAGE } from '../../documents/origins';
import { getNode } from '../../documents/tree-queries';
import { JOURNAL_ID_PREFIX } from '../../model/journal-date';
import { isJournalPageId } from './page-address';

const notHere = (origin: unknown) => origin === ORIGIN_STORAGE || origin === ORIGIN_REMOTE_TAB || origin === ORIGIN_REMOTE_SYNC || isMarkedRemoteOrigin(origin);

/** Makes the day's node on the first change of its page made here; returns the way to stop waiting. */
export function journalOnFirstEdit(page: Y.Doc, index: Y.Doc, pageId: string, options: { locale?: string; userId: string }): () => void {
  const date = pageId.slice(JOURNAL_ID_PREFIX.length, JOURNAL_ID_PREFIX.length + 10);
  const onUpdate = (_update: Uint8Array, origin: unknown) => {
    if (notHere(origin)) return;
    stop();
    if (!getNode(index, pageId)) ensureJournal(index, date, options);
  };
  const stop = () => page.off('update', onUpdate);
  page.on('update', onUpdate);
  return stop;
}

/** While the route shows a journal day without a node and the workspace can be written, waits for its first edit. */
export function useJournalOnFirstEdit(manager: DocManager | null, index: Y.Doc, pageId: string, userId: string, writable: boolean): void {
  useEffect(() => {
    if (!manager || !writable || !isJournalPageId(pageId) || getNode(index, pageId)) return;
    let live = true;
    let stop = () => {};
    let release = () => {};
    const locale = typeof navigator !== 'undefined' ? navigator.language : undefined;
    manager.openPage(pageId).then(
      (handle) => {
        if (!live) return handle.release();
        release = () => handle.release();
        stop = journalOnFirstEdit(handle.doc, index, pageId, { locale, userId });
      },
      () => {},
    );
    return () => {
      live = false;
      stop();
      release();
    };
  }, [manager, index, pageId, userId, writable]);
}
