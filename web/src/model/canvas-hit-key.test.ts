import { describe, expect, it } from 'vitest';
import { canvasHitKey, isCanvasHitKey } from './canvas-hit-key';

describe('canvas hit keys', () => {
  it.each([
    ['el1', undefined, 'canvas:el1'],
    ['el1', null, 'canvas:el1'],
    ['el1', '', 'canvas:el1'],
    ['el1', 'b7', 'canvas:el1:b7'],
  ])('writes element %j with block %j as %j', (elementId, blockId, key) => {
    expect(canvasHitKey(elementId, blockId)).toBe(key);
  });

  it.each([
    ['canvas:el1', true],
    ['canvas:el1:b7', true],
    ['b7', false],
    ['block-b7', false],
    ['Canvas:el1', false],
    [' canvas:el1', false],
  ])('%j is a canvas key: %s', (blockId, expected) => {
    expect(isCanvasHitKey(blockId)).toBe(expected);
  });
});
