// A number that grows with every change to the index document's nodes or settings, so lists read from it follow
// the document live.
import { useCallback, useRef, useSyncExternalStore } from 'react';
import type * as Y from 'yjs';
import { nodesMap, settingsMap } from '../../model/node-record';

export function useIndexVersion(index: Y.Doc): number {
  const version = useRef(0);
  const subscribe = useCallback(
    (listener: () => void) => {
      const bump = () => {
        version.current++;
        listener();
      };
      const nodes = nodesMap(index);
      const settings = settingsMap(index);
      nodes.observeDeep(bump);
      settings.observe(bump);
      return () => {
        nodes.unobserveDeep(bump);
        settings.unobserve(bump);
      };
    },
    [index],
  );
  const read = () => version.current;
  return useSyncExternalStore(subscribe, read, read);
}
