// The device AI configuration in Chromium without a host: the API key is sealed in IndexedDB with a key the page
// cannot export, never written to local storage, and read back after a reload.
import { afterAll, beforeAll, expect, inject, it } from 'vitest';
import { openBrowser, openHarness, type Session } from './support/browser';

let session: Session;
beforeAll(async () => {
  session = await openBrowser();
});
afterAll(() => session.close());

const KEY = 'sk-browser-0123456789';

it('keeps the API key sealed apart from the record, across a reload, until it is cleared', async () => {
  const page = await openHarness(session.context, inject('harnessUrl'));
  await page.evaluate((key) => (window as any).harness['ai-config'].save(key), KEY);
  const stored = await page.evaluate(() => (window as any).harness['ai-config'].stored());
  expect(stored.local).toContain('llama3.2');
  expect(stored.local).not.toContain(KEY);
  expect(stored.record).not.toBeNull();
  expect(stored.record).not.toContain(KEY);
  expect(stored.extractable).toBe(false);

  await page.reload();
  await page.waitForSelector('body[data-ready="1"]', { state: 'attached' });
  const loaded = await page.evaluate(() => (window as any).harness['ai-config'].load());
  expect(loaded).toMatchObject({ enabled: true, baseUrl: 'http://127.0.0.1:11434/v1', model: 'llama3.2', apiKey: KEY });

  await page.evaluate(() => (window as any).harness['ai-config'].clear());
  const cleared = await page.evaluate(() => (window as any).harness['ai-config'].stored());
  expect([cleared.record, cleared.local.includes('llama3.2')]).toEqual([null, false]);
  expect((await page.evaluate(() => (window as any).harness['ai-config'].load())).apiKey).toBe('');
});
