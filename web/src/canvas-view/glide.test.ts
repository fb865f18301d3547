import { describe, expect, it } from 'vitest';
import { GlideTracker } from './glide';

describe('gliding changes from elsewhere', () => {
  it('starts at the old place and eases to the new one over 320 ms', () => {
    const glides = new GlideTracker();
    glides.record('a', { x: 0, y: 0 }, { x: 100, y: 40 }, 1000);
    expect(glides.offsets(1000).get('a')).toEqual({ x: -100, y: -40 });
    const half = glides.offsets(1160).get('a')!;
    expect(half.x).toBeCloseTo(-12.5);
    expect(half.y).toBeCloseTo(-5);
    expect(glides.offsets(1320).has('a')).toBe(false);
    expect(glides.active).toBe(false);
  });

  it('jumps on a second change within 250 ms, on its own edits, and for no movement', () => {
    const glides = new GlideTracker();
    glides.record('a', { x: 0, y: 0 }, { x: 10, y: 0 }, 0);
    glides.record('a', { x: 10, y: 0 }, { x: 20, y: 0 }, 100);
    expect(glides.offsets(100).has('a')).toBe(false);
    glides.record('a', { x: 20, y: 0 }, { x: 30, y: 0 }, 400);
    expect(glides.offsets(400).get('a')).toEqual({ x: -10, y: 0 });
    glides.jump('a', 410);
    expect(glides.offsets(410).has('a')).toBe(false);
    glides.record('b', { x: 5, y: 5 }, { x: 5, y: 5 }, 0);
    expect(glides.active).toBe(false);
  });
});
