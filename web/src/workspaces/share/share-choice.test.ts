import { describe, expect, it } from 'vitest';
import type { LocalWorkspace } from '../../documents/workspace-registry';
import { offeredWorkspaces } from './share-screen';
import { shareToShow } from './share-store';

const ws = (id: string, over: Partial<LocalWorkspace> = {}) => ({ id, name: id, createdAt: 0, ...over }) as LocalWorkspace;

describe('offeredWorkspaces', () => {
  const list = [ws('a'), ws('viewer', { server: true, role: 'viewer' }), ws('gone', { server: true, removed: true }), ws('b', { server: true, role: 'member' })];
  it.each([
    ['the last opened one when offered', 'b', 'b'],
    ['the first offered when the last is a viewer workspace', 'viewer', 'a'],
    ['the first offered without a last one', null, 'a'],
  ])('preselects %s', (_name, last, preselected) => {
    const choice = offeredWorkspaces(list, last);
    expect(choice.offered.map((w) => w.id)).toEqual(['a', 'b']);
    expect(choice.preselected).toBe(preselected);
  });

  it('offers nothing when every workspace is read-only here', () => {
    expect(offeredWorkspaces([list[1], list[2]], 'viewer')).toEqual({ offered: [], preselected: null });
  });
});

describe('shareToShow', () => {
  const stored = { text: 'from the platform' };
  it.each([
    ['the address fields when any is given', { url: 'https://ex.com' }, stored, { share: { url: 'https://ex.com' }, stored: false }],
    ['the stored share when the address has none', { title: '' }, stored, { share: stored, stored: true }],
    ['nothing at all', {}, null, { share: null, stored: false }],
  ])('%s', (_name, search, fromStore, shown) => expect(shareToShow(search, fromStore)).toEqual(shown));
});
