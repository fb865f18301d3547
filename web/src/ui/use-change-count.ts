// A number that grows with every change a source reports, for lists that re-read a document when it changes.
// `watch` starts listening and returns the stop; give it a stable identity (useCallback) or it resubscribes.
import { useCallback, useRef, useSyncExternalStore } from 'react';

export function useChangeCount(watch: (changed: () => void) => () => void): number {
  const count = useRef(0);
  const subscribe = useCallback(
    (listener: () => void) =>
      watch(() => {
        count.current++;
        listener();
      }),
    [watch],
  );
  const read = () => count.current;
  return useSyncExternalStore(subscribe, read, read);
}
