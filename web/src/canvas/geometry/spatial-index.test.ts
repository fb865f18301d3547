import { describe, expect, it } from 'vitest';
import { seededRandom } from '../../testing/random';
import { intersects, type Box } from './box';
import { CanvasSpatialIndex } from './spatial-index';

describe('CanvasSpatialIndex', () => {
  it('answers like a scan of every box under random inserts, moves and removals', () => {
    const random = seededRandom(7);
    const index = new CanvasSpatialIndex();
    const truth = new Map<string, Box>();
    const randomBox = (): Box => {
      // Mostly small boxes, some spanning more than 64 cells, a few far out past the clamped cell range.
      const huge = random.next() < 0.1;
      const far = random.next() < 0.05 ? 1e12 : 1;
      return {
        x: (random.next() - 0.5) * 20000 * far,
        y: (random.next() - 0.5) * 20000 * far,
        w: huge ? 40000 * random.next() : 600 * random.next(),
        h: huge ? 40000 * random.next() : 600 * random.next(),
      };
    };
    for (let step = 0; step < 2000; step++) {
      const id = `e${random.int(300)}`;
      if (random.next() < 0.2) {
        index.remove(id);
        truth.delete(id);
      } else {
        const box = randomBox();
        index.update(id, box);
        truth.set(id, box);
      }
      if (step % 50 === 0) {
        const rect = random.next() < 0.1 ? { x: -1e13, y: -1e13, w: 2e13, h: 2e13 } : randomBox();
        const expected = [...truth].filter(([, box]) => intersects(box, rect)).map(([id]) => id);
        expect(index.query(rect).sort()).toEqual(expected.sort());
      }
    }
    expect(index.size).toBe(truth.size);
    for (const [id, box] of truth) {
      expect(index.has(id)).toBe(true);
      expect(index.boxOf(id)).toEqual(box);
    }
    index.clear();
    expect(index.size).toBe(0);
    expect(index.query({ x: -1e13, y: -1e13, w: 2e13, h: 2e13 })).toEqual([]);
  });
});
