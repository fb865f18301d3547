import { describe, expect, it } from 'vitest';
import { hexColor } from './custom-color-dialog';

describe('a typed hex colour', () => {
  it.each<[string, string | null]>([
    ['#1A2b3C', '#1a2b3c'],
    ['1a2b3c', '#1a2b3c'],
    [' #abc ', '#aabbcc'],
    ['#abcd', null],
    ['#12345g', null],
    ['red', null],
    ['', null],
  ])('%j is %s', (text, color) => {
    expect(hexColor(text)).toBe(color);
  });
});
