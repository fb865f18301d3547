// A value worked out from the index document, worked out again on every change of its nodes. It is compared as
// JSON text, so an unchanged answer keeps its identity and draws nothing again.
import { useMemo, useSyncExternalStore } from 'react';
import type * as Y from 'yjs';
import { nodesMap } from '../../model/node-record';

export function useIndexJson<T>(index: Y.Doc, read: (index: Y.Doc) => T): T {
  const subscribe = (listener: () => void) => {
    const nodes = nodesMap(index);
    nodes.observeDeep(listener);
    return () => nodes.unobserveDeep(listener);
  };
  const text = () => JSON.stringify(read(index));
  const json = useSyncExternalStore(subscribe, text, text);
  return useMemo(() => JSON.parse(json) as T, [json]);
}
