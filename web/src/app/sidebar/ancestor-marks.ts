// Which tree rows are marked as holding the open page or database somewhere below them: every top-level row on
// the way up, and, when opening a page expands only its first d − 1 ancestors (the person's auto-expand depth d),
// the closed row at depth d − 1 that hides the rest of the way down.
import type { TreeRow } from './flatten';

/** How far up the walk looks; the tree is never this deep on purpose, so deeper is a broken parent chain. */
export const ANCESTOR_LOOKUP_LIMIT = 64;

/**
 * The ancestors of `openId`, its parent first, at most 64 of them. A missing node ends the walk, and so does a node
 * seen before: a parent cycle written by two devices at once must not loop.
 */
export function ancestorChain(openId: string | null, parentOf: (id: string) => string | null | undefined): Set<string> {
  const chain = new Set<string>();
  let id = openId ? parentOf(openId) ?? null : null;
  while (id !== null && id !== openId && !chain.has(id) && chain.size < ANCESTOR_LOOKUP_LIMIT) {
    chain.add(id);
    id = parentOf(id) ?? null;
  }
  return chain;
}

export function markedAncestors(
  rows: readonly Pick<TreeRow, 'id' | 'depth' | 'expanded'>[],
  chain: ReadonlySet<string>,
  maxDepth: number | null,
): Set<string> {
  const marked = new Set<string>();
  if (chain.size === 0) return marked;
  for (const row of rows) {
    if (!chain.has(row.id)) continue;
    if (row.depth === 0 || (maxDepth !== null && !row.expanded && row.depth === maxDepth - 1)) marked.add(row.id);
  }
  return marked;
}
