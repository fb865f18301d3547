import { describe, expect, it } from 'vitest';
import { ancestorChain, markedAncestors } from './ancestor-marks';
import { rows } from './testing/rows';

/** A parent map in "child<parent" pairs; a missing parent is the top level. */
function parents(text: string): (id: string) => string | null | undefined {
  const map = new Map<string, string | null>();
  for (const pair of text.trim().split(/\s+/)) {
    const [child, parent] = pair.split('<');
    map.set(child, parent || null);
  }
  return (id) => map.get(id);
}

/** A straight line of `length` nodes n0 < n1 < … with n0 at the top. */
function line(length: number): (id: string) => string | null | undefined {
  return (id) => {
    const at = Number(id.slice(1));
    return at >= length ? undefined : at === 0 ? null : 'n' + (at - 1);
  };
}

describe('the ancestor chain', () => {
  it.each([
    ['a page four levels deep', 'P', parents('A< B<A C<B P<C'), ['C', 'B', 'A']],
    ['a top-level page has none', 'A', parents('A<'), []],
    ['nothing open', null, parents('A<'), []],
    ['a missing parent ends the walk', 'P', parents('P<X'), ['X']],
    ['a parent cycle is walked once', 'P', parents('P<B B<C C<B'), ['B', 'C']],
    ['a cycle through the open node stops there', 'P', parents('P<B B<P'), ['B']],
  ])('%s', (_name, open, parentOf, expected) => {
    expect([...ancestorChain(open, parentOf)]).toEqual(expected);
  });

  it('looks at most 64 levels up', () => {
    const chain = ancestorChain('n70', line(71));
    expect(chain.size).toBe(64);
    expect(chain.has('n69')).toBe(true);
    expect(chain.has('n6')).toBe(true);
    expect(chain.has('n5')).toBe(false);
    expect(ancestorChain('n64', line(65)).has('n0')).toBe(true);
  });
});

// With auto-expand depth 3 the open page P (depth 4) expanded A and B only; C is the closed row at depth 2.
const partlyOpen = rows(`
  folder A
    folder B
      folder C closed
  page Other
`);
const allOpen = rows(`
  folder A
    folder B
      folder C
        folder D
          page P
`);

describe('marked ancestors', () => {
  it.each([
    ['depth 3: the top-level row and the closed row at depth 2', partlyOpen, 3, ['A', 'C']],
    ['no depth set: only the top-level row', partlyOpen, null, ['A']],
    ['depth 2: the closed row is not one level above it', partlyOpen, 2, ['A']],
    ['depth 4: no closed row at depth 3, so only the top', partlyOpen, 4, ['A']],
    ['open rows at that depth are not marked', allOpen, 3, ['A']],
  ])('%s', (_name, tree, depth, expected) => {
    expect([...markedAncestors(tree, ancestorChain('P', parents('A< B<A C<B D<C P<D')), depth)]).toEqual(expected);
  });

  it('marks nothing for a top-level row whose chain was cut off at 64 levels', () => {
    const tree = rows('  folder n0');
    expect([...markedAncestors(tree, ancestorChain('n70', line(71)), null)]).toEqual([]);
    expect([...markedAncestors(tree, ancestorChain('n64', line(65)), null)]).toEqual(['n0']);
  });

  it('marks no row that the open page does not lie below', () => {
    expect([...markedAncestors(partlyOpen, ancestorChain('Other', parents('Other<')), 3)]).toEqual([]);
  });
});
