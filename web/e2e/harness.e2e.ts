import { afterAll, beforeAll, expect, inject, it } from 'vitest';
import { openBrowser, openHarness, type Session } from './support/browser';

let session: Session;
beforeAll(async () => {
  session = await openBrowser();
});
afterAll(() => session.close());

it('exposes its modules to the test', async () => {
  const page = await openHarness(session.context, inject('harnessUrl'));
  const answer = await page.evaluate(() => (window as any).harness.ping.ping());
  expect(answer).toBe('pong');
});
