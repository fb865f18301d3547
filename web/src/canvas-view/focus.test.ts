import { describe, expect, it } from 'vitest';
import { parseCanvasHash } from './focus';

describe('canvas keys in the address', () => {
  it.each([
    ['#canvas:abc', { elementId: 'abc' }],
    ['canvas:abc', { elementId: 'abc' }],
    ['#canvas:abc:block-1', { elementId: 'abc', blockId: 'block-1' }],
    ['#canvas:a%20b', { elementId: 'a b' }],
    ['#canvas:', null],
    ['#block-1', null],
    ['', null],
  ])('%j names %j', (hash, key) => {
    expect(parseCanvasHash(hash)).toEqual(key);
  });
});
