import { describe, expect, it } from 'vitest';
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
