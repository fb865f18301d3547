// Where a dragged row would land, from the pointer's place over the tree: a pure function of the rows, so that it
// is tested with tables and the drop recomputes it against the rows current at drop time.
import { subtreeEnd, type TreeRow } from './flatten';

export const ROW_HEIGHT = 29;
export const INDENT = 20;

export interface DropProjection {
  parentId: string | null;
  depth: number;
  /** Row index where the line is drawn; null when dropping inside a row. */
  lineIndex: number | null;
  before?: string;
  after?: string;
  insideId: string | null;
}

export interface PointerPlace {
  /** Height inside the tree's content, from the top of the first row. */
  y: number;
  /** Horizontal travel since the drag started. */
  offsetX: number;
  /** The pointer is outside the tree's scroll area. */
  outside?: boolean;
}

type Zone = 'before' | 'inside' | 'after';

function targetOf(rows: readonly TreeRow[], y: number): { index: number; zone: Zone } {
  const index = Math.floor(y / ROW_HEIGHT);
  if (index >= rows.length) return { index: rows.length - 1, zone: 'after' };
  const fraction = (y - index * ROW_HEIGHT) / ROW_HEIGHT;
  return { index, zone: fraction < 0.25 ? 'before' : fraction > 0.75 ? 'after' : 'inside' };
}

/** Only a page that is not a journal page may go into a database. */
function canHold(target: TreeRow, dragged: TreeRow): boolean {
  return target.kind !== 'database' || (dragged.kind === 'page' && !dragged.journal);
}

/** A closed row with children, or a database, only admits siblings. */
function admitsChild(row: TreeRow): boolean {
  return row.kind !== 'database' && (row.expanded || !row.hasChildren);
}

export function projectDrop(rows: readonly TreeRow[], activeId: string, place: PointerPlace): DropProjection | null {
  if (place.outside || place.y < 0 || rows.length === 0) return null;
  const start = rows.findIndex((row) => row.id === activeId);
  if (start < 0) return null;
  const end = subtreeEnd(rows, start);
  const dragged = rows[start];
  const { index: n, zone } = targetOf(rows, place.y);
  if (n > start && n <= end) return null;

  if (zone === 'inside') {
    const target = rows[n];
    if (n === start || !canHold(target, dragged)) return null;
    return { parentId: target.id, depth: target.depth + 1, lineIndex: null, insideId: target.id };
  }

  const insertion = zone === 'before' ? n : n + 1;
  if (insertion > start && insertion <= end) return null;
  const rest = [...rows.slice(0, start), ...rows.slice(end + 1)];
  const at = insertion > end ? insertion - (end - start + 1) : insertion;
  const prev = rest[at - 1];
  const next = rest[at];
  const deepest = prev ? prev.depth + (admitsChild(prev) ? 1 : 0) : 0;
  const shallowest = next ? next.depth : 0;
  const wanted = dragged.depth + Math.round(place.offsetX / INDENT);
  const depth = Math.max(shallowest, Math.min(deepest, wanted));

  let parentId: string | null = null;
  if (depth > 0 && prev) {
    if (depth > prev.depth) parentId = prev.id;
    else {
      for (let i = at - 1; i >= 0; i--) {
        if (rest[i].depth === depth - 1) {
          parentId = rest[i].id;
          break;
        }
      }
    }
  }

  const projection: DropProjection = {
    parentId,
    depth,
    lineIndex: prev ? rows.indexOf(prev) + 1 : 0,
    insideId: null,
  };
  for (let i = at - 1; i >= 0; i--) {
    if (rest[i].depth < depth) break;
    if (rest[i].depth === depth) {
      projection.after = rest[i].id;
      return projection;
    }
  }
  if (next && next.depth === depth) projection.before = next.id;
  return projection;
}

/** True when the drop would leave the node exactly where it is, so nothing needs writing. */
export function isNoopDrop(rows: readonly TreeRow[], activeId: string, drop: Pick<DropProjection, 'parentId' | 'before' | 'after'>): boolean {
  const dragged = rows.find((row) => row.id === activeId);
  if (!dragged || dragged.parentId !== drop.parentId) return false;
  const siblings = rows.filter((row) => row.parentId === drop.parentId && row.depth === dragged.depth).map((row) => row.id);
  const at = siblings.indexOf(activeId);
  if (drop.after !== undefined) return siblings[at - 1] === drop.after;
  if (drop.before !== undefined) return siblings[at + 1] === drop.before;
  return at === siblings.length - 1;
}
