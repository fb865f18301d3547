import { afterEach, beforeEach, describe, expect, inject, it } from 'vitest';
import { harnessModule, openBrowser, openHarness, type Session } from './support/browser';

// The harness module web/e2e/harness/modules/databases.ts mounts a database table of N rows alone in the page.
const h = harnessModule('databases');

let session: Session;
beforeEach(async () => {
  session = await openBrowser();
});
afterEach(() => session.close());

describe('a table of 10,000 rows in Chromium', () => {
  it('mounts only the rows in view and 10 on each side, and keeps the active cell in view down to the last row', async () => {
    const page = await openHarness(session.context, inject('harnessUrl'));
    const mounted = (await h(page, 'mountTable', 10000)) as number;
    const visible = (await h(page, 'visibleRows')) as number;
    expect(visible).toBeGreaterThan(5);
    expect(mounted).toBeLessThanOrEqual(visible + 20);

    // Down the first rows from the keyboard, then from a row near the end past the last one.
    await h(page, 'pressOnGrid', 'ArrowDown', 300);
    expect(await h(page, 'activeCell')).toEqual({ text: 'Row 299', inView: true });
    expect(await h(page, 'clickTitleNearEnd', 'Row 9990')).toBe(true);
    await h(page, 'pressOnGrid', 'ArrowDown', 30);
    const active = (await h(page, 'activeCell')) as { text: string; inView: boolean };
    expect(active).toEqual({ text: 'Row 9999', inView: true });
    expect((await h(page, 'mountedRows')) as number).toBeLessThanOrEqual((await h(page, 'visibleRows')) as number + 20);
  });
});
