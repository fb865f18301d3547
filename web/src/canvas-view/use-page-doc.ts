// A page's document held while a frame of it is drawn; released when the page changes or the drawing goes.
import { useEffect, useState } from 'react';
import type * as Y from 'yjs';
import type { DocHandle, DocManager } from '../documents/doc-manager';

/** The page's document once open; null while opening, without a manager, and when it cannot be opened. */
export function usePageDoc(manager: DocManager | null, pageId: string): Y.Doc | null {
  const [handle, setHandle] = useState<DocHandle | null>(null);
  useEffect(() => {
    setHandle(null);
    if (!manager) return;
    let live = true;
    let opened: DocHandle | null = null;
    manager.openPage(pageId).then(
      (h) => {
        opened = h;
        if (live) setHandle(h);
        else h.release();
      },
      () => {},
    );
    return () => {
      live = false;
      opened?.release();
    };
  }, [manager, pageId]);
  return handle?.doc ?? null;
}
