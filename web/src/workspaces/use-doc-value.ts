// A value read from a document, drawn again after each of its updates. The reader gives a text (or another
// primitive) so an unchanged value keeps the same snapshot, as React's external stores need.
import { useCallback, useSyncExternalStore } from 'react';
import type * as Y from 'yjs';

export function useDocValue<T extends string | number | boolean | null>(doc: Y.Doc, read: () => T): T {
  const subscribe = useCallback(
    (listener: () => void) => {
      doc.on('update', listener);
      return () => doc.off('update', listener);
    },
    [doc],
  );
  return useSyncExternalStore(subscribe, read, read);
}
