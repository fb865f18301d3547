// How the screens hold what they show: a value read from the index document, read again when its nodes change, and
// a document opened through the workspace's manager and released when the screen goes.
import { useEffect, useState, useSyncExternalStore } from 'react';
import type * as Y from 'yjs';
import type { DocHandle } from '../../documents/doc-manager';
import { nodesMap } from '../../model/node-record';

export function useIndexValue<T>(indexDoc: Y.Doc, read: () => T): T {
  return useSyncExternalStore((listener) => {
    const nodes = nodesMap(indexDoc);
    nodes.observeDeep(listener);
    return () => nodes.unobserveDeep(listener);
  }, read);
}

/** The document `open` gives for `key`: null while loading, `{ error }` when it failed. */
export function useHeldDoc(open: () => Promise<DocHandle>, key: string, error: string): Y.Doc | null | { error: string } {
  const [state, setState] = useState<Y.Doc | null | { error: string }>(null);
  useEffect(() => {
    let live = true;
    let handle: DocHandle | null = null;
    setState(null);
    open().then(
      (opened) => {
        handle = opened;
        if (live) setState(opened.doc);
        else opened.release();
      },
      () => live && setState({ error }),
    );
    return () => {
      live = false;
      handle?.release();
    };
    // The document is named by the key; a new `open` closure for the same key is the same document.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
  return state;
}
