import { describe, expect, it } from 'vitest';
import { markSmokeRun, smokeRunId, SMOKE_MARK_KEY } from './smoke-mark';

const ID = '0123456789abcdef0123456789abcdef';

describe('the smoke mark', () => {
  it.each([
    [`?smoke=${ID}`, ID],
    [`?x=1&smoke=${ID}`, ID],
    ['', null],
    ['?smoke=', null],
    [`?smoke=${ID.toUpperCase()}`, null],
    [`?smoke=${ID}0`, null],
    ['?smoke=%3Cscript%3E', null],
  ])('reads the run id from %j', (search, expected) => {
    expect(smokeRunId(search)).toBe(expected);
  });

  it('writes the run id into the store, and nothing outside a smoke run', async () => {
    const written: [string, unknown][] = [];
    const store = { setMeta: async (key: string, value: unknown) => void written.push([key, value]) };
    await markSmokeRun(store, ID);
    await markSmokeRun(store, null);
    expect(written).toEqual([[SMOKE_MARK_KEY, ID]]);
  });
});
