// The flattened rows of the open workspace's tree, recomputed when the structure or an expanded flag changes.
import { useCallback, useMemo } from 'react';
import type * as Y from 'yjs';
import { nodesMap, readKind } from '../../model/node-record';
import { treeIndex } from '../../documents/tree-index';
import { isExpanded } from '../../documents/user-doc';
import { useChangeCount } from '../../ui/use-change-count';
import { flattenTree, type TreeRow } from './flatten';

export function useDocVersion(index: Y.Doc, user: Y.Doc): number {
  const watch = useCallback(
    (changed: () => void) => {
      const nodes = nodesMap(index);
      const expanded = user.getMap('expanded');
      nodes.observeDeep(changed);
      expanded.observe(changed);
      return () => {
        nodes.unobserveDeep(changed);
        expanded.unobserve(changed);
      };
    },
    [index, user],
  );
  return useChangeCount(watch);
}

export function treeRows(index: Y.Doc, user: Y.Doc, topLevelOnly = false): TreeRow[] {
  const tree = treeIndex(index);
  const nodes = nodesMap(index);
  return flattenTree(
    {
      children: (parentId) => tree.children(parentId),
      kind: (id) => readKind(nodes.get(id)?.get('kind')),
      isExpanded: (id) => isExpanded(user, id),
    },
    topLevelOnly,
  );
}

export function useTreeRows(index: Y.Doc, user: Y.Doc, topLevelOnly: boolean): TreeRow[] {
  const version = useDocVersion(index, user);
  // eslint-disable-next-line react-hooks/exhaustive-deps
  return useMemo(() => treeRows(index, user, topLevelOnly), [index, user, topLevelOnly, version]);
}
