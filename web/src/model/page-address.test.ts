import { describe, expect, it } from 'vitest';
import { databaseAddress, dateAddress, isPageAddress, pageAddress } from './page-address';

describe('page addresses', () => {
  it('writes the stored forms exactly', () => {
    expect(pageAddress('p1')).toBe('qb:page:p1');
    expect(dateAddress('2025-03-04')).toBe('qb:date:2025-03-04');
    expect(databaseAddress('d1')).toBe('norvane:db/d1');
  });

  it.each([
    ['qb:page:p1', true],
    ['qb:date:2025-03-04', true],
    ['norvane:db/d1', true],
    ['qb:pages:p1', false],
    ['qb:row:r1', false],
    ['QB:page:p1', false],
    ['norvane:db', false],
    [' qb:page:p1', false],
    ['https://example.com/qb:page:p1', false],
  ])('%j is a page address: %s', (url, expected) => {
    expect(isPageAddress(url)).toBe(expected);
  });
});
