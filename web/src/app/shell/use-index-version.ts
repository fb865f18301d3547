// A number that grows with every change to the index document's nodes, settings or templates, so lists read from
// it follow the document live.
import { useCallback, useRef, useSyncExternalStore } from 'react';
import type * as Y from 'yjs';
import { nodesMap, settingsMap, templatesMap } from '../../model/node-record';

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
      const templates = templatesMap(index);
      nodes.observeDeep(bump);
      settings.observe(bump);
      templates.observeDeep(bump);
      return () => {
        nodes.unobserveDeep(bump);
        settings.unobserve(bump);
        templates.unobserveDeep(bump);
      };
    },
    [index],
  );
  const read = () => version.current;
  return useSyncExternalStore(subscribe, read, read);
}
