// Changes from elsewhere (another person or tab, the agent) move elements smoothly from where they were.
import type { Point } from '../canvas/geometry/box';

export const GLIDE_MS = 320;
/** A second change of the same element this soon after the first jumps. */
export const GLIDE_REPEAT_MS = 250;

interface Glide {
  /** Offset from the new place to the old one at the start. */
  dx: number;
  dy: number;
  start: number;
}

export class GlideTracker {
  private readonly glides = new Map<string, Glide>();
  private readonly lastChange = new Map<string, number>();

  /** A change of position made elsewhere at `now`. */
  record(id: string, from: Point, to: Point, now: number): void {
    const last = this.lastChange.get(id);
    this.lastChange.set(id, now);
    if (last !== undefined && now - last < GLIDE_REPEAT_MS) {
      this.glides.delete(id);
      return;
    }
    if (from.x === to.x && from.y === to.y) return;
    this.glides.set(id, { dx: from.x - to.x, dy: from.y - to.y, start: now });
  }

  /** A change made here: the element jumps. */
  jump(id: string, now: number): void {
    this.glides.delete(id);
    this.lastChange.set(id, now);
  }

  /** The offset to draw each gliding element with at `now`, (1 - t)³ of the way back; finished ones are dropped. */
  offsets(now: number): Map<string, Point> {
    const out = new Map<string, Point>();
    for (const [id, glide] of this.glides) {
      const t = (now - glide.start) / GLIDE_MS;
      if (t >= 1) {
        this.glides.delete(id);
        continue;
      }
      const k = (1 - Math.max(0, t)) ** 3;
      out.set(id, { x: glide.dx * k, y: glide.dy * k });
    }
    return out;
  }

  get active(): boolean {
    return this.glides.size > 0;
  }
}
