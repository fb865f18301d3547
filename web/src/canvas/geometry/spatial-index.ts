// A grid of 512-unit cells over element boxes, so hit tests and the visible area look at nearby elements only.
// Elements wider than 64 cells would fill too many cells; they sit in one list that every query tests.
import { intersects, type Box } from './box';

const CELL = 512;
const CELL_LIMIT = 1048576;
const MAX_CELLS = 64;

const cellOf = (value: number): number => Math.max(-CELL_LIMIT, Math.min(CELL_LIMIT, Math.floor(value / CELL)));

interface CellRange {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

function rangeOf(box: Box): CellRange {
  return { x0: cellOf(box.x), y0: cellOf(box.y), x1: cellOf(box.x + box.w), y1: cellOf(box.y + box.h) };
}

const cellCount = (r: CellRange): number => (r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1);
const cellKey = (x: number, y: number): string => `${x},${y}`;

export class CanvasSpatialIndex {
  private readonly boxes = new Map<string, Box>();
  private readonly cells = new Map<string, Set<string>>();
  private readonly large = new Set<string>();

  insert(id: string, box: Box): void {
    this.remove(id);
    this.boxes.set(id, { ...box });
    const range = rangeOf(box);
    if (cellCount(range) > MAX_CELLS) {
      this.large.add(id);
      return;
    }
    for (let x = range.x0; x <= range.x1; x++) {
      for (let y = range.y0; y <= range.y1; y++) {
        const key = cellKey(x, y);
        let cell = this.cells.get(key);
        if (!cell) this.cells.set(key, (cell = new Set()));
        cell.add(id);
      }
    }
  }

  /** Same as insert: an id already present moves to its new box. */
  update(id: string, box: Box): void {
    this.insert(id, box);
  }

  remove(id: string): void {
    const box = this.boxes.get(id);
    if (!box) return;
    this.boxes.delete(id);
    if (this.large.delete(id)) return;
    const range = rangeOf(box);
    for (let x = range.x0; x <= range.x1; x++) {
      for (let y = range.y0; y <= range.y1; y++) {
        const key = cellKey(x, y);
        const cell = this.cells.get(key);
        if (!cell) continue;
        cell.delete(id);
        if (cell.size === 0) this.cells.delete(key);
      }
    }
  }

  has(id: string): boolean {
    return this.boxes.has(id);
  }

  boxOf(id: string): Box | null {
    return this.boxes.get(id) ?? null;
  }

  /** Ids whose boxes intersect the rectangle, in no particular order. */
  query(rect: Box): string[] {
    const found = new Set<string>();
    const consider = (id: string): void => {
      if (!found.has(id) && intersects(this.boxes.get(id)!, rect)) found.add(id);
    };
    const range = rangeOf(rect);
    // A huge rectangle (a zoomed-out view) is cheaper to answer from the stored cells than cell by cell.
    if (cellCount(range) > this.cells.size) {
      for (const cell of this.cells.values()) for (const id of cell) consider(id);
    } else {
      for (let x = range.x0; x <= range.x1; x++) {
        for (let y = range.y0; y <= range.y1; y++) {
          const cell = this.cells.get(cellKey(x, y));
          if (cell) for (const id of cell) consider(id);
        }
      }
    }
    for (const id of this.large) consider(id);
    return [...found];
  }

  clear(): void {
    this.boxes.clear();
    this.cells.clear();
    this.large.clear();
  }

  get size(): number {
    return this.boxes.size;
  }
}
