import { describe, expect, it } from 'vitest';
import type { Node as PMNode } from '@tiptap/pm/model';
import { container, pageDoc, pageSchema } from '../schema';
import { doc, p, h, kids, attrs } from '../schema/test-notation';
import { blockChanges, blockChangesById } from '.';

const idAt = (d: PMNode, i: number): string => d.child(0).child(i).attrs.id as string;
const withId = (node: PMNode, id: string): PMNode => node.type.create({ ...node.attrs, id }, node.content);

describe('changes by block id', () => {
  it('reports removed runs after their last surviving block, inserts and changes', () => {
    const before = doc(p('a'), p('b'), p('c'), p('d'));
    const [a, b, c, d] = [0, 1, 2, 3].map((i) => idAt(before, i));
    const after = pageDoc([withId(p('a'), a), withId(p('D changed'), d), p('new')]);
    const newId = idAt(after, 2);
    expect(blockChangesById(before, after)).toEqual([
      { k: 'remove', blocks: [b, c], after: a },
      { k: 'insert', blocks: [newId] },
      { k: 'change', blocks: [d] },
    ]);
  });

  it('counts a new colour on the container as a change, and a child edit only on the child', () => {
    const before = doc(p('a', kids(p('child'))));
    const parent = idAt(before, 0);
    const child = before.child(0).child(0).child(1).child(0).attrs.id as string;
    const after = pageDoc([withId(p('a', attrs({ textColor: 'red' }), kids(withId(p('child!'), child))), parent)]);
    expect(blockChangesById(before, after)).toEqual([{ k: 'change', blocks: [parent, child] }]);
  });

  it('reports a removal at the start with no block before it', () => {
    const before = doc(p('a'), p('b'));
    const after = pageDoc([withId(p('b'), idAt(before, 1))]);
    expect(blockChangesById(before, after)).toEqual([{ k: 'remove', blocks: [idAt(before, 0)], after: null }]);
  });
});

describe('changes by content', () => {
  it('matches equal blocks whatever their ids, pairs the rest as changes, and reports what is left', () => {
    const before = doc(h(1, 'Title'), p('one'), p('two'), p('three'));
    const after = doc(h(1, 'Title'), p('ONE'), p('three'), p('four'), p('five'));
    const ids = [0, 1, 2, 3, 4].map((i) => idAt(after, i));
    expect(blockChanges(before, after)).toEqual([
      { k: 'change', blocks: [ids[1]] },
      { k: 'remove', blocks: [idAt(before, 2)], after: ids[1] },
      { k: 'insert', blocks: [ids[3], ids[4]] },
    ]);
  });

  it('finds nothing between a page and its copy with new ids', () => {
    expect(blockChanges(doc(p('a'), p('b')), doc(p('a'), p('b')))).toEqual([]);
  });

  it('gives up above four million cells, counting every new block as changed', () => {
    const many = (count: number, word: string) =>
      pageDoc(Array.from({ length: count }, (_, i) => container(pageSchema.nodes.paragraph.create(null, pageSchema.text(word + i)))));
    const before = many(2001, 'x');
    const after = many(2000, 'x');
    const changes = blockChanges(before, after);
    expect(changes).toEqual([{ k: 'change', blocks: Array.from({ length: 2000 }, (_, i) => idAt(after, i)) }]);
    // At exactly the limit the table is still built and the shared blocks match.
    const atLimit = blockChanges(many(2000, 'x'), after);
    expect(atLimit).toEqual([]);
  });
});
