// Sidebar rows in the outline notation of the tree fixtures: one row per line, two spaces per level, the kind then
// the id. A row followed by deeper lines is open with children; "closed" marks a row with hidden children;
// "journal" a journal page.
import type { NodeKind } from '../../../model/node-record';
import type { TreeRow } from '../flatten';
import { ROW_HEIGHT } from '../drop-projection';

export function rows(text: string): TreeRow[] {
  const lines = text.split('\n').filter((line) => line.trim());
  const indent = Math.min(...lines.map((line) => line.length - line.trimStart().length));
  const parents: string[] = [];
  const out: TreeRow[] = [];
  lines.forEach((line, i) => {
    const depth = (line.length - line.trimStart().length - indent) / 2;
    const [kind, id, ...flags] = line.trim().split(/\s+/);
    const nextDepth = i + 1 < lines.length ? (lines[i + 1].length - lines[i + 1].trimStart().length - indent) / 2 : -1;
    const open = nextDepth > depth;
    parents.length = depth;
    const row: TreeRow = {
      id,
      parentId: depth === 0 ? null : parents[depth - 1],
      depth,
      hasChildren: open || flags.includes('closed'),
      expanded: open,
      kind: kind as NodeKind,
      journal: flags.includes('journal'),
    };
    if (kind === 'database') row.leaf = true;
    out.push(row);
    parents.push(id);
  });
  return out;
}

/** A pointer height inside row `index`: in its top quarter, middle or bottom quarter. */
export function over(index: number, zone: 'before' | 'inside' | 'after'): number {
  return index * ROW_HEIGHT + (zone === 'before' ? 3 : zone === 'inside' ? 14 : 26);
}
