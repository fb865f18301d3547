// A number that grows with every change to the index document's nodes, settings or templates, so lists read from
// it follow the document live.
import { useCallback } from 'react';
import type * as Y from 'yjs';
import { nodesMap, settingsMap, templatesMap } from '../../model/node-record';
import { useChangeCount } from '../../ui/use-change-count';

export function useIndexVersion(index: Y.Doc): number {
  const watch = useCallback(
    (changed: () => void) => {
      const nodes = nodesMap(index);
      const settings = settingsMap(index);
      const templates = templatesMap(index);
      nodes.observeDeep(changed);
      settings.observe(changed);
      templates.observeDeep(changed);
      return () => {
        nodes.unobserveDeep(changed);
        settings.unobserve(changed);
        templates.unobserveDeep(changed);
      };
    },
    [index],
  );
  return useChangeCount(watch);
}
