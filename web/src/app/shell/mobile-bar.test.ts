import { describe, expect, it } from 'vitest';
import { badgeText, isRootPath } from './mobile-bar';

describe('the narrow layout', () => {
  it.each([
    ['/w/w1', true],
    ['/w/w1/', true],
    ['/w/w1/pages', true],
    ['/w/w1/search', true],
    ['/w/w1/settings', true],
    ['/w/w1/settings/sync', false],
    ['/w/w1/p/page1', false],
    ['/w/w1/journals', false],
    ['/w/w2/pages', false],
  ])('treats %s as a root screen: %s', (path, root) => {
    expect(isRootPath(path, 'w1')).toBe(root);
  });

  it.each([
    [0, '0'],
    [99, '99'],
    [100, '99+'],
    [150, '99+'],
  ])('shows an inbox of %s pages as "%s"', (count, text) => {
    expect(badgeText(count)).toBe(text);
  });
});
