import { describe, expect, it } from 'vitest';
import { activityTargets } from './activity-targets';
import { createActivityQueue, holdActivityQueue, pushLocalActivity, type PlayedActivity } from './activity-queue';

const message = (id: string): PlayedActivity => ({ key: 'chat:u1', label: 'Norvane AI', steps: [{ k: 'add', ids: [id] }] });

function fakeEnv() {
  const env = { time: 0, isHidden: false, hidden: () => env.isHidden, now: () => env.time };
  return env;
}

describe('activity queue', () => {
  it.each([
    { name: 'arrives 1 s before the view attaches: played on attach', before: 1000, played: ['a'] },
    { name: 'arrives 1.5 s before: still played', before: 1500, played: ['a'] },
    { name: 'arrives 2 s before: dropped', before: 2000, played: [] },
  ])('$name', ({ before, played }) => {
    const env = fakeEnv();
    const queue = createActivityQueue(env);
    queue.push(message('a'));
    env.time += before;
    const seen: string[] = [];
    queue.attach({ play: (m) => seen.push(m.steps[0].ids![0]) });
    expect(seen).toEqual(played);
  });

  it('plays at once while a view is attached, to every view, and stops after detach', () => {
    const env = fakeEnv();
    const queue = createActivityQueue(env);
    const first: string[] = [];
    const second: string[] = [];
    const detach = queue.attach({ play: (m) => first.push(m.steps[0].ids![0]) });
    queue.attach({ play: (m) => second.push(m.steps[0].ids![0]) });
    queue.push(message('a'));
    detach();
    queue.push(message('b'));
    expect(first).toEqual(['a']);
    expect(second).toEqual(['a', 'b']);
  });

  it('ignores messages while the tab is hidden, waiting or attached', () => {
    const env = fakeEnv();
    const queue = createActivityQueue(env);
    env.isHidden = true;
    queue.push(message('waiting'));
    const seen: string[] = [];
    queue.attach({ play: (m) => seen.push(m.steps[0].ids![0]) });
    queue.push(message('attached'));
    env.isHidden = false;
    queue.push(message('shown'));
    expect(seen).toEqual(['shown']);
  });

  it('a waiting message is played once, and a failing view does not stop the others', () => {
    const env = fakeEnv();
    const queue = createActivityQueue(env);
    queue.push(message('a'));
    const seen: string[] = [];
    queue.attach({ play: () => { throw new Error('draw failed'); } });
    queue.attach({ play: (m) => seen.push(m.steps[0].ids![0]) });
    queue.push(message('b'));
    expect(seen).toEqual(['b']);
  });
});

describe('pushLocalActivity', () => {
  it('reaches the open document only, until its last holder lets go', () => {
    const env = fakeEnv();
    const one = holdActivityQueue('page:w1:p1', env);
    const two = holdActivityQueue('page:w1:p1', env);
    expect(two.queue).toBe(one.queue);
    const seen: string[] = [];
    one.queue.attach({ play: (m) => seen.push(m.steps[0].ids![0]) });
    pushLocalActivity('page:w1:p1', message('open'));
    pushLocalActivity('page:w1:p2', message('other page'));
    one.release();
    one.release();
    pushLocalActivity('page:w1:p1', message('still held'));
    two.release();
    pushLocalActivity('page:w1:p1', message('closed'));
    expect(seen).toEqual(['open', 'still held']);
  });
});

describe('activityTargets', () => {
  it.each([
    {
      name: 'canvas steps: touched elements once, deleted boxes',
      steps: [{ k: 'add', ids: ['a', 'b'] }, { k: 'move', ids: ['a'] }, { k: 'delete', ids: ['c'], rects: [[1, 2, 3, 4]] }],
      want: { elements: ['a', 'b'], deleted: [{ x: 1, y: 2, w: 3, h: 4 }], blocks: [] },
    },
    {
      name: 'block steps: inserted and changed blocks, and the block a removal followed',
      steps: [{ k: 'insert', blocks: ['b1'] }, { k: 'change', blocks: ['b2', 'b1'] }, { k: 'remove', blocks: ['gone'], after: 'b0' }],
      want: { elements: [], deleted: [], blocks: ['b1', 'b2', 'b0'] },
    },
    { name: 'a removal at the top marks nothing', steps: [{ k: 'remove', blocks: ['gone'], after: null }], want: { elements: [], deleted: [], blocks: [] } },
  ])('$name', ({ steps, want }) => {
    expect(activityTargets({ key: 'k', label: 'AI', steps })).toEqual(want);
  });
});
