import { describe, expect, it } from 'vitest';
import { routeNode } from './shortcut-keys';

describe('the node a shortcut acts on', () => {
  it.each<[string, string, unknown, { page?: string; id?: string }]>([
    ['an open page', '/w/w1/p/P1', {}, { page: 'P1', id: 'P1' }],
    ['an open page with a block anchor', '/w/w1/p/P%201/', { mode: 'canvas' }, { page: 'P 1', id: 'P 1' }],
    ['an open database', '/w/w1/d/D1', {}, { id: 'D1' }],
    ['a database row over its database', '/w/w1/d/D1', { row: 'R1', db: 'D1' }, { id: 'D1' }],
    ['the folder view', '/w/w1/', { folder: 'F1' }, { id: 'F1' }],
    ['the trash', '/w/w1/trash', {}, {}],
  ])('%s', (_, pathname, search, node) => {
    expect(routeNode({ pathname, search })).toEqual(node);
  });
});
