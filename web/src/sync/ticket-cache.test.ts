import { describe, expect, it } from 'vitest';
import { createTicketCache } from './ticket-cache';

describe('the ticket cache', () => {
  function setup() {
    let now = 0;
    let calls = 0;
    const answers: ((ticket: string) => void)[] = [];
    const cache = createTicketCache(
      () => {
        calls++;
        return new Promise<string>((resolve) => answers.push(resolve));
      },
      () => now,
    );
    return { cache, calls: () => calls, answer: (ticket: string) => answers.shift()!(ticket), at: (ms: number) => (now = ms) };
  }

  it('shares one request between callers, and its answer for 30 seconds', async () => {
    const t = setup();
    const [one, two] = [t.cache.get(), t.cache.get()];
    t.answer('a');
    expect(await Promise.all([one, two])).toEqual(['a', 'a']);
    t.at(29_999);
    expect(await t.cache.get()).toBe('a');
    expect(t.calls()).toBe(1);
    t.at(30_000);
    const three = t.cache.get();
    t.answer('b');
    expect(await three).toBe('b');
    expect(t.calls()).toBe(2);
  });

  it('asks anew after a clear, and does not cache an answer that was out during the clear', async () => {
    const t = setup();
    const stale = t.cache.get();
    t.cache.clear();
    const fresh = t.cache.get();
    t.answer('old');
    t.answer('new');
    expect([await stale, await fresh]).toEqual(['old', 'new']);
    expect(await t.cache.get()).toBe('new');
    expect(t.calls()).toBe(2);
  });

  it('does not keep a failure', async () => {
    let calls = 0;
    const cache = createTicketCache(async () => {
      calls++;
      if (calls === 1) throw new Error('down');
      return 'ok';
    }, () => 0);
    await expect(cache.get()).rejects.toThrow('down');
    expect(await cache.get()).toBe('ok');
  });
});
