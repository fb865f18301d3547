import { describe, expect, it } from 'vitest';
import { NONE_GROUP } from '../../views';
import { laneOrderAfterDrop, previewIndex, resolveCardDrop, type CardDrop } from './drop';
import { laneShown, limitShowing, loadMoreLabel, raiseLimit, CARD_STEP } from './lane-limit';

const P = 'prop';

// A status board: lanes todo [t1, t2, t3] and done [d1, d2]; an empty lane "doing".
const lanes: Record<string, string[]> = { todo: ['t1', 't2', 't3'], done: ['d1', 'd2'], doing: [] };

function drop(rowId: string, from: string, to: string, over: string | null, below = false, extra: Partial<CardDrop> = {}): CardDrop {
  return { groupType: 'status', sorted: false, rowId, from, to, fromCards: lanes[from] ?? [], toCards: lanes[to] ?? [], over, below, ...extra };
}

describe('the card drop', () => {
  it.each<[string, CardDrop, ReturnType<typeof resolveCardDrop>]>([
    ['onto the upper half of a card in another lane: the lane value, before that card', drop('d1', 'done', 'todo', 't2'), { rowId: 'd1', set: { propId: P, value: 'todo' }, before: 't2' }],
    ['onto the lower half of a card in another lane: after it', drop('d1', 'done', 'todo', 't2', true), { rowId: 'd1', set: { propId: P, value: 'todo' }, after: 't2' }],
    ['over another lane’s body: after its last card', drop('d1', 'done', 'todo', null), { rowId: 'd1', set: { propId: P, value: 'todo' }, after: 't3' }],
    ['over an empty lane: the value, at the end', drop('d1', 'done', 'doing', null), { rowId: 'd1', set: { propId: P, value: 'doing' } }],
    ['into the no-value lane: no value', drop('t1', 'todo', NONE_GROUP, null), { rowId: 't1', set: { propId: P, value: null } }],
    ['within a lane, from above a card: after it', drop('t1', 'todo', 'todo', 't2'), { rowId: 't1', after: 't2' }],
    ['within a lane, from below a card: before it', drop('t3', 'todo', 'todo', 't1', true), { rowId: 't3', before: 't1' }],
    ['on itself: nothing', drop('t2', 'todo', 'todo', 't2'), null],
    ['within a lane over its body: after the last card', drop('t1', 'todo', 'todo', null), { rowId: 't1', after: 't3' }],
    ['within a lane over its body when already last: nothing', drop('t3', 'todo', 'todo', null), null],
    ['alone in its lane over its body: nothing', drop('x', 'solo', 'solo', null, false, { fromCards: ['x'], toCards: ['x'] }), null],
    ['sorted, within a lane: nothing', drop('t1', 'todo', 'todo', 't3', false, { sorted: true }), null],
    ['sorted, across lanes: only the value', drop('d1', 'done', 'todo', 't2', false, { sorted: true }), { rowId: 'd1', set: { propId: P, value: 'todo' } }],
    ['a checkbox card into the ticked lane: true', drop('a', 'unchecked', 'checked', null, false, { groupType: 'checkbox' }), { rowId: 'a', set: { propId: P, value: true } }],
    ['a checkbox card out of the ticked lane: false', drop('a', 'checked', 'unchecked', null, false, { groupType: 'checkbox' }), { rowId: 'a', set: { propId: P, value: false } }],
    [
      'Ann’s card of Ann and Cid into Bob’s lane: Cid and Bob',
      drop('r', 'ann', 'bob', null, false, { groupType: 'person', people: ['ann', 'cid'] }),
      { rowId: 'r', set: { propId: P, value: ['cid', 'bob'] } },
    ],
    [
      'a person card into a lane of someone already on it: that person once',
      drop('r', 'ann', 'cid', null, false, { groupType: 'person', people: ['ann', 'cid'] }),
      { rowId: 'r', set: { propId: P, value: ['cid'] } },
    ],
    [
      'Ann’s lone card into the no-value lane: no value',
      drop('r', 'ann', NONE_GROUP, null, false, { groupType: 'person', people: ['ann'] }),
      { rowId: 'r', set: { propId: P, value: null } },
    ],
  ])('%s', (_name, input, expected) => {
    expect(resolveCardDrop(input, P)).toEqual(expected);
  });
});

describe('the lane drop', () => {
  it('moves the dragged key to the target’s place and keeps the hidden keys last', () => {
    expect(laneOrderAfterDrop(['a', 'b'], ['c'], 'a', 'b')).toEqual(['b', 'a', 'c']);
    expect(laneOrderAfterDrop(['a', 'b', 'd'], ['c'], 'd', 'a')).toEqual(['d', 'a', 'b', 'c']);
  });

  it('changes nothing when dropped on itself or an unknown lane', () => {
    expect(laneOrderAfterDrop(['a', 'b'], [], 'a', 'a')).toBeNull();
    expect(laneOrderAfterDrop(['a', 'b'], [], 'a', 'zz')).toBeNull();
  });
});

describe('the card limit of a lane', () => {
  it('shows 130 cards 50 at a time', () => {
    let limit = CARD_STEP;
    const steps: string[] = [];
    for (;;) {
      const { shown, more } = laneShown(130, limit);
      steps.push(more > 0 ? `${shown} ${loadMoreLabel(more)}` : `${shown}`);
      if (more === 0) break;
      limit = raiseLimit(limit);
    }
    expect(steps).toEqual(['50 Load more (80 more)', '100 Load more (30 more)', '130']);
  });

  it('grows to show a card to be focused beyond it', () => {
    expect(limitShowing(50, 10)).toBe(50);
    expect(limitShowing(50, 50)).toBe(100);
    expect(limitShowing(50, 120)).toBe(150);
  });
});

describe('the drop preview in another lane', () => {
  it.each<[string, CardDrop, number | null]>([
    ['over the upper half of a card: in its place', drop('d1', 'done', 'todo', 't2'), 1],
    ['over the lower half of a card: after it', drop('d1', 'done', 'todo', 't2', true), 2],
    ['over the lower half of the last card: at the end', drop('d1', 'done', 'todo', 't3', true), 3],
    ['over the lane body: at the end', drop('d1', 'done', 'todo', null), 3],
    ['over an empty lane: first', drop('d1', 'done', 'doing', null), 0],
    ['over a card the lane no longer holds: at the end', drop('d1', 'done', 'todo', 'gone'), 3],
    ['within its own lane: no preview', drop('t1', 'todo', 'todo', 't3'), null],
    ['while the view sorts: no preview', drop('d1', 'done', 'todo', 't2', false, { sorted: true }), null],
  ])('%s', (_name, input, index) => {
    expect(previewIndex(input)).toBe(index);
  });
});
