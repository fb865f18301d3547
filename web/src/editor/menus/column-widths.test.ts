import { describe, expect, it } from 'vitest';
import { dragLabel, pageTitleFromText } from './block-labels';
import { evenNeighbours, resizedNeighbours, widthsWithNewColumn } from './column-widths';

describe('a new column beside another', () => {
  it.each([
    ['halves the target on its right', [null, null], 1, 'right', [0.5, 0.25, 0.25]],
    ['halves the target on its left', [0.5, 0.5], 0, 'left', [0.25, 0.25, 0.5]],
    ['counts a missing width as the mean of the others', [2, null, 1], 0, 'right', [0.2222, 0.2222, 0.3333, 0.2222]],
  ] as const)('%s', (_name, widths, index, side, expected) => {
    expect(widthsWithNewColumn(widths, index, side)).toEqual(expected);
  });

  it('refuses a sixth column', () => {
    expect(widthsWithNewColumn([1, 1, 1, 1, 1], 2, 'right')).toBeNull();
  });
});

describe('resizing two neighbours', () => {
  it('evens them out on a double click', () => {
    expect(evenNeighbours([1, 3, 2], 0)).toEqual([2, 2]);
    expect(evenNeighbours([null, 3], 0)).toEqual([3, 3]);
  });

  it('moves weight with the pointer, keeping the pair’s sum', () => {
    // Two equal columns in 1056 pixels: 1000 share the weights, so 100 pixels move a tenth of the row.
    expect(resizedNeighbours([1, 1], 0, 100, 1056)).toEqual([1.2, 0.8]);
  });

  it('keeps each neighbour at least 10% of the layout or 64 pixels', () => {
    const [left, right] = resizedNeighbours([1, 1], 0, 5000, 1056);
    expect(right / (left + right)).toBeCloseTo((0.1 * 1056) / 1000, 3);
    expect(resizedNeighbours([1, 1], 0, -5000, 456)[0]).toBeCloseTo((64 / 400) * 2, 3);
  });
});

describe('dragging the handle between two neighbours', () => {
  // [widths, left column, pointer travel, layout width, the two neighbours' weights after]
  it.each([
    ['grows the left one when moved right', [1, 1], 0, 100, 1056, [1.2, 0.8]],
    ['shrinks it when moved left', [1, 1], 0, -100, 1056, [0.8, 1.2]],
    ['stops the right one at 10% of the layout, as a share of the width less the gaps', [1, 1], 0, 5000, 1056, [1.7888, 0.2112]],
    ['stops at 64 pixels when that is more than 10%', [1, 1, 1], 1, -5000, 400, [0.6667, 1.3333]],
    ['keeps a pair narrower than twice the minimum at half each', [0.1, 0.1, 1, 1, 1], 0, 50, 600, [0.1, 0.1]],
    ['leaves the gaps out of the width the travel is measured against', [null, null, null], 0, 100, 1112, [1.3, 0.7]],
    ['counts a missing width as the mean of the others', [2, null], 0, 100, 1056, [2.4, 1.6]],
    ['rounds each weight to 4 decimals', [1, 1], 0, 10, 1059, [1.0199, 0.9801]],
  ] as const)('%s', (_name, widths, left, travel, layoutWidth, expected) => {
    expect(resizedNeighbours(widths, left, travel, layoutWidth)).toEqual(expected);
  });
});

describe('a double click on the handle between two neighbours', () => {
  it.each([
    ['splits their summed weights in half', [1, 3, 2], 0, [2, 2]],
    ['counts a missing width as the mean of the positive ones', [null, 3], 0, [3, 3]],
    ['counts every width as 1 when none is positive', [null, 0], 0, [1, 1]],
    ['ignores non-positive widths in the mean', [0, -1, 4], 0, [4, 4]],
    ['rounds to 4 decimals', [1, 2, 0.3333], 1, [1.1667, 1.1667]],
  ] as const)('%s', (_name, widths, left, expected) => {
    expect(evenNeighbours(widths, left)).toEqual(expected);
  });
});

describe('labels made from blocks', () => {
  it('labels a drag by the first block’s text and the number of others', () => {
    expect(dragLabel('  Hello  ', 1)).toBe('Hello');
    expect(dragLabel('', 3)).toBe('Empty block +2');
    expect(dragLabel('x'.repeat(60), 2)).toBe('x'.repeat(48) + ' +1');
  });

  it('titles a new page from the selection, collapsed and cut to 60 characters', () => {
    expect(pageTitleFromText(' a \n\n b\tc ')).toBe('a b c');
    expect(pageTitleFromText('word '.repeat(20))).toBe(('word '.repeat(12)).slice(0, 60) + '…');
  });
});
