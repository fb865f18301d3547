import { describe, expect, it } from 'vitest';
import { cardKeyStep, type Box, type StepKey } from './board-keys';

// Three lanes 280 px apart: a [a1 at 0, a2 at 100], b [b1 at 0, b2 at 100, b3 at 200], c empty.
const lane = (key: string, left: number): Box => ({ id: 'lane:' + key, lane: key, left, top: 0, width: 272, height: 600 });
const card = (id: string, key: string, left: number, top: number): Box => ({ id: 'card:' + id, lane: key, left: left + 8, top, width: 256, height: 84 });
const lanes = [lane('a', 0), lane('b', 280), lane('c', 560)];
const cards = [card('a1', 'a', 0, 0), card('a2', 'a', 0, 100), card('b1', 'b', 280, 0), card('b2', 'b', 280, 100), card('b3', 'b', 280, 200)];
const at = (left: number, top: number) => ({ left: left + 8, top, width: 256, height: 84 });

describe('a card dragged from the keyboard', () => {
  it.each<[string, StepKey, ReturnType<typeof at>, string, { x: number; y: number } | null]>([
    ['Right goes to the next lane at the card level with it', 'ArrowRight', at(0, 100), 'a', { x: 288, y: 100 }],
    ['Right from low down goes to that lane’s nearest card', 'ArrowRight', at(0, 220), 'a', { x: 288, y: 200 }],
    ['Right into an empty lane goes to its body', 'ArrowRight', at(280, 0), 'b', { x: 560, y: 0 }],
    ['Left from the first lane goes nowhere', 'ArrowLeft', at(0, 0), 'a', null],
    ['Left goes to the lane before', 'ArrowLeft', at(560, 0), 'c', { x: 288, y: 0 }],
    ['Down goes to the next card of its lane', 'ArrowDown', at(280, 0), 'b', { x: 288, y: 100 }],
    ['Up goes to the card above', 'ArrowUp', at(280, 200), 'b', { x: 288, y: 100 }],
    ['Up from the top goes nowhere', 'ArrowUp', at(280, 0), 'b', null],
  ])('%s', (_name, key, dragged, from, expected) => {
    const others = cards.filter((box) => box.left !== dragged.left || box.top !== dragged.top);
    expect(cardKeyStep(key, dragged, from, lanes, others)).toEqual(expected);
  });
});
