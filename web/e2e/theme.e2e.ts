import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { openBrowser, type Session } from './support/browser';

describe('theme script in index.html', () => {
  let session: Session;
  beforeAll(async () => {
    session = await openBrowser();
  });
  afterAll(() => session.close());

  it.each([
    ['dark', 'light', true],
    ['light', 'dark', false],
    ['junk', 'dark', true],
    [null, 'light', false],
  ] as const)('stored %s on a %s system paints dark=%s from the first frame', async (stored, scheme, dark) => {
    const page = await session.context.newPage();
    await page.emulateMedia({ colorScheme: scheme });
    await page.addInitScript((value) => {
      if (value === null) localStorage.removeItem('quillbranch-theme');
      else localStorage.setItem('quillbranch-theme', value);
      // Record the class as the first element after the inline script is parsed.
      new MutationObserver((_, observer) => {
        if (document.body) {
          (window as unknown as { firstDark: boolean }).firstDark = document.documentElement.classList.contains('dark');
          observer.disconnect();
        }
      }).observe(document, { childList: true, subtree: true });
    }, stored);
    await page.goto(inject('baseUrl') + '/');
    expect(await page.evaluate(() => (window as unknown as { firstDark: boolean }).firstDark)).toBe(dark);
    await page.close();
  });

  it('answers index.html at a deep path and 404 for a missing asset', async () => {
    const page = await session.context.newPage();
    const deep = await page.goto(inject('baseUrl') + '/w/abc/p/def');
    expect(deep?.status()).toBe(200);
    expect(await page.title()).toBe('Norvane');
    const missing = await page.request.get(inject('baseUrl') + '/assets/nope.js');
    expect(missing.status()).toBe(404);
    await page.close();
  });
});
