import { describe, expect, it, vi } from 'vitest';
import { buildTree } from '../../documents/testing/tree-fixture';
import { trashNode } from '../../documents/tree-changes';
import { nodesMap } from '../../model/node-record';
import type { ReadOnlyReason } from '../../workspaces/read-only';
import { shownPageMode, switchPageMode } from './page-mode';

describe('an open page\'s mode', () => {
  it.each<[unknown, string | undefined, string]>([
    [undefined, undefined, 'page'],
    [undefined, 'canvas', 'canvas'],
    ['page', 'canvas', 'page'],
    ['canvas', undefined, 'canvas'],
    ['board', 'canvas', 'canvas'],
  ])('address %j over the stored %j shows %s', (search, stored, mode) => {
    expect(shownPageMode(search, stored)).toBe(mode);
  });

  it.each<[string, { readOnly?: ReadOnlyReason; trashed?: boolean; canvas?: boolean; search?: string }, string[], string]>([
    ['a writable page is stored as canvas and the address drops mode', {}, ['P', 'canvas'], '/w/w1/p/P#b1'],
    ['a stored canvas switches back to page', { canvas: true }, ['P', 'page'], '/w/w1/p/P#b1'],
    ['the address\'s mode counts over the stored one', { canvas: true, search: 'page' }, ['P', 'canvas'], '/w/w1/p/P#b1'],
    ['read-only: only the address changes', { readOnly: 'viewer' }, [], '/w/w1/p/P?mode=canvas#b1'],
    ['in the trash: only the address changes', { trashed: true, search: 'canvas' }, [], '/w/w1/p/P?mode=page#b1'],
  ])('%s', (_, setup, stored, path) => {
    const index = buildTree('page P');
    if (setup.canvas) nodesMap(index).get('P')!.set('mode', 'canvas');
    if (setup.trashed) trashNode(index, 'P');
    const setPageMode = vi.fn();
    const replace = vi.fn();
    switchPageMode({ index, readOnly: setup.readOnly ?? null, setPageMode, replace }, 'P', { pathname: '/w/w1/p/P', search: { mode: setup.search }, hash: 'b1' });
    expect(setPageMode.mock.calls).toEqual(stored.length ? [stored] : []);
    expect(replace.mock.calls).toEqual([[path]]);
  });
});
