import { describe, expect, it } from 'vitest';
import { keyOnTop, keysOnTop } from './draw-order';
import { listCanvasElements } from './surface';
import { canvasDoc } from './test-canvas';

describe('draw order', () => {
  it('draws frames first, then by z, equal keys by id', () => {
    const doc = canvasDoc(
      ['note-b', 'note', { z: 'a1' }],
      ['note-a', 'note', { z: 'a1' }],
      ['frame-top', 'frame', { z: 'z9' }],
      ['shape-low', 'shape', { z: 'a0' }],
      ['frame-low', 'frame', { z: 'a0' }],
    );
    expect(listCanvasElements(doc).map((e) => e.id)).toEqual(['frame-low', 'frame-top', 'shape-low', 'note-a', 'note-b']);
  });

  it('puts new keys above the top of their own group only', () => {
    const elements = listCanvasElements(canvasDoc(['f', 'frame', { z: 'a5' }], ['s', 'shape', { z: 'a1' }]));
    const frameKey = keyOnTop(elements, 'frames');
    const otherKey = keyOnTop(elements, 'others');
    expect(frameKey > 'a5').toBe(true);
    expect(otherKey > 'a1' && otherKey < 'a5').toBe(true);
    const [f1, s1, f2] = keysOnTop(elements, [{ type: 'frame' }, { type: 'shape' }, { type: 'frame' }]);
    expect(f1 > 'a5' && f2 > f1 && s1 > 'a1').toBe(true);
  });

  it('stays after a key the order library cannot read', () => {
    const elements = listCanvasElements(canvasDoc(['s', 'shape', { z: '~~not a key' }]));
    expect(keyOnTop(elements, 'others') > '~~not a key').toBe(true);
  });
});
