import { describe, expect, it } from 'vitest';
import { graphNode } from './testing/graph-node';
import { findGraphNodes } from './graph-find';

const node = (id: string, title: string, degree = 0) => graphNode(id, { title, degree });

describe('findGraphNodes', () => {
  const nodes = [node('y', 'Yearly plan', 9), node('p', 'Planning', 1), node('q', 'Placid', 1), node('c', 'Café notes', 2), node('z', 'Other')];
  const find = (query: string) => findGraphNodes(nodes, query).map((n) => n.id);

  it('puts title prefix matches before higher degree', () => {
    expect(find('plan')).toEqual(['p', 'y']);
  });

  it.each<[string, string[]]>([
    ['', []],
    ['   ', []],
    ['PLA', ['p', 'q', 'y']],
    ['cafe', ['c']],
    ['notes CAFÉ', ['c']],
    ['plan year', ['y']],
    ['missing', []],
  ])('finds %j', (query, expected) => {
    expect(find(query)).toEqual(expected);
  });

  it('breaks ties by id and keeps the first six', () => {
    const many = Array.from({ length: 9 }, (_, i) => node('n' + (8 - i), 'Note ' + i, 1));
    expect(findGraphNodes(many, 'note').map((n) => n.id)).toEqual(['n0', 'n1', 'n2', 'n3', 'n4', 'n5']);
  });
});
