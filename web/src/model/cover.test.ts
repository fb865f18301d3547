import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { readNode } from './node-record';
import { GALLERY_COVERS, isCoverValue } from './cover';

const HASH = 'f'.repeat(64);

describe('cover values', () => {
  it.each([
    ['gallery', 'solid-blue', true],
    ['blob', 'blob:' + HASH, true],
    ['blob', 'blob:' + HASH.slice(1), false],
    ['blob', 'eblob:' + HASH, false],
    ['blob', 'https://e.com/c.png', false],
    ['url', 'https://e.com/c.png', true],
    ['url', 'http://e.com/c.png', false],
    ['url', 'https://', false],
    ['url', 'x); background:url(https://e)', false],
    ['url', 'javascript:alert(1)', false],
    ['url', 'blob:' + HASH, false],
    ['video', 'https://e.com/v.mp4', false],
    ['gallery', '', false],
  ])('%s %j → %s', (kind, value, ok) => {
    expect(isCoverValue(kind, value)).toBe(ok);
  });

  it('reads a stored cover that is no cover of its kind as none', () => {
    const map = new Y.Doc().getMap<unknown>('n');
    map.set('cover', { kind: 'url', value: 'x); background:url(https://e)', positionY: 10 });
    expect(readNode('n1', map).cover).toBeUndefined();
  });

  it('has the twelve gallery entries in order', () => {
    expect(GALLERY_COVERS.map((cover) => cover.id)).toEqual([
      'solid-orange', 'solid-yellow', 'solid-green', 'solid-blue', 'solid-purple', 'solid-pink',
      'gradient-dawn', 'gradient-lagoon', 'gradient-dusk', 'gradient-meadow', 'gradient-ember', 'gradient-slate',
    ]);
  });
});
