// What an edit did to a page, block by block, for showing it: by id (the blocks kept their ids, as after block
// edit operations) or by content (two versions with unrelated ids, as after an import or a restore).

import type { Node as PMNode } from '@tiptap/pm/model';
import { allBlocks } from '../schema/walk';

export type BlockChange =
  | { k: 'remove'; blocks: string[]; after: string | null }
  | { k: 'insert'; blocks: string[] }
  | { k: 'change'; blocks: string[] };

/** Beyond this many cells the table of common runs costs more than it shows. */
export const MAX_LCS_CELLS = 4_000_000;

const idOf = (node: PMNode): string => String(node.attrs.id ?? '');

/** Runs of consecutive ids as changes of one kind. */
function runs(flags: boolean[], ids: string[], k: 'insert' | 'change'): BlockChange[] {
  const out: BlockChange[] = [];
  let run: string[] = [];
  flags.forEach((on, i) => {
    if (on) run.push(ids[i]);
    else if (run.length > 0) {
      out.push({ k, blocks: run });
      run = [];
    }
  });
  if (run.length > 0) out.push({ k, blocks: run });
  return out;
}

function sameOwnContent(a: PMNode, b: PMNode): boolean {
  const { id: _a, ...attrsA } = a.attrs;
  const { id: _b, ...attrsB } = b.attrs;
  return JSON.stringify(attrsA) === JSON.stringify(attrsB) && a.child(0).eq(b.child(0));
}

/** Changes between two versions of a page whose blocks keep their ids. */
export function blockChangesById(before: PMNode, after: PMNode): BlockChange[] {
  const oldBlocks = allBlocks(before).filter((entry) => idOf(entry.container) !== '');
  const newBlocks = allBlocks(after).filter((entry) => idOf(entry.container) !== '');
  const newById = new Map(newBlocks.map((entry) => [idOf(entry.container), entry.container]));
  const oldById = new Map(oldBlocks.map((entry) => [idOf(entry.container), entry.container]));
  const out: BlockChange[] = [];
  let survivor: string | null = null;
  let removed: string[] = [];
  for (const entry of oldBlocks) {
    const id = idOf(entry.container);
    if (newById.has(id)) {
      if (removed.length > 0) out.push({ k: 'remove', blocks: removed, after: survivor });
      removed = [];
      survivor = id;
    } else removed.push(id);
  }
  if (removed.length > 0) out.push({ k: 'remove', blocks: removed, after: survivor });
  const ids = newBlocks.map((entry) => idOf(entry.container));
  out.push(...runs(ids.map((id) => !oldById.has(id)), ids, 'insert'));
  out.push(
    ...runs(
      newBlocks.map((entry) => {
        const old = oldById.get(idOf(entry.container));
        return old !== undefined && !sameOwnContent(old, entry.container);
      }),
      ids,
      'change',
    ),
  );
  return out;
}

/** A top-level container as text without any container ids, so equal blocks compare equal across versions. */
function serialise(node: PMNode): string {
  return JSON.stringify(node.toJSON(), (key, value: unknown) =>
    key === 'attrs' && value && typeof value === 'object' && 'id' in value ? { ...(value as object), id: undefined } : value,
  );
}

function topLevel(doc: PMNode): PMNode[] {
  const out: PMNode[] = [];
  doc.forEach((group) => group.forEach((node) => void out.push(node)));
  return out;
}

/** Index pairs of a longest common subsequence of the two lists of codes. */
function commonPairs(a: Int32Array, b: Int32Array): [number, number][] {
  const n = a.length;
  const m = b.length;
  const width = m + 1;
  const table = n < 65_535 && m < 65_535 ? new Uint16Array((n + 1) * width) : new Uint32Array((n + 1) * width);
  // Filled from the end so the walk below can go forwards.
  for (let i = n - 1; i >= 0; i--) {
    for (let j = m - 1; j >= 0; j--) {
      table[i * width + j] =
        a[i] === b[j] ? table[(i + 1) * width + j + 1] + 1 : Math.max(table[(i + 1) * width + j], table[i * width + j + 1]);
    }
  }
  const pairs: [number, number][] = [];
  let i = 0;
  let j = 0;
  while (i < n && j < m) {
    if (a[i] === b[j]) pairs.push([i++, j++]);
    else if (table[(i + 1) * width + j] >= table[i * width + j + 1]) i++;
    else j++;
  }
  return pairs;
}

/** Changes between two versions compared by the content of their top-level blocks. */
export function blockChanges(before: PMNode, after: PMNode): BlockChange[] {
  const oldBlocks = topLevel(before);
  const newBlocks = topLevel(after);
  const newIds = newBlocks.map(idOf);
  if (oldBlocks.length * newBlocks.length > MAX_LCS_CELLS) return newIds.length > 0 ? [{ k: 'change', blocks: newIds }] : [];
  const codes = new Map<string, number>();
  const code = (node: PMNode): number => {
    const key = serialise(node);
    let value = codes.get(key);
    if (value === undefined) codes.set(key, (value = codes.size));
    return value;
  };
  const a = Int32Array.from(oldBlocks, code);
  const b = Int32Array.from(newBlocks, code);
  const pairs = commonPairs(a, b);
  pairs.push([a.length, b.length]);
  const out: BlockChange[] = [];
  let i = 0;
  let j = 0;
  for (const [pi, pj] of pairs) {
    // Between two matches, unmatched old and new blocks pair up as changes; what is left over is removed or new.
    const paired = Math.min(pi - i, pj - j);
    if (paired > 0) out.push({ k: 'change', blocks: newIds.slice(j, j + paired) });
    if (pi - i > paired) out.push({ k: 'remove', blocks: oldBlocks.slice(i + paired, pi).map(idOf), after: j + paired > 0 ? newIds[j + paired - 1] : null });
    if (pj - j > paired) out.push({ k: 'insert', blocks: newIds.slice(j + paired, pj) });
    i = pi + 1;
    j = pj + 1;
  }
  return out;
}
