// The browser build served by the test server itself (same origin, cookie session): the first screen follows
// the server's state.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { makeTestCa, startTestServer, type TestServer } from '../../tests/server/index.mjs';
import { openBrowser, type Session } from './support/browser';

const ca = makeTestCa();
const built = resolve(__dirname, '..', 'dist-browser');
let server: TestServer;
let browser: Session;

async function landOn(page: Page): Promise<string> {
  await page.goto(server.url + '/');
  await page.waitForURL((url) => url.pathname !== '/', { timeout: 30000 });
  return new URL(page.url()).pathname;
}

beforeAll(async () => {
  browser = await openBrowser({ args: ['--ignore-certificate-errors-spki-list=' + ca.spki] });
});
afterAll(() => browser.close());

describe('the start decision against a real server', () => {
  it('sends an empty server to the admin setup, a signed-in user on, and a signed-out one to sign-in', async () => {
    server = await startTestServer({ ca, staticDir: built });
    await browser.context.clearCookies();
    const first = await browser.context.newPage();
    expect(await landOn(first)).toBe('/setup/admin');

    const answer = await first.evaluate(async () => {
      const res = await fetch('/api/v1/auth/sign-up/email', {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ name: 'Admin', email: 'admin@example.test', password: 'long-enough-pw' }),
      });
      return { status: res.status, readable: document.cookie.includes('norvane_session') };
    });
    // The session cookie is HttpOnly: the page cannot read it, yet it travels.
    expect(answer).toEqual({ status: 200, readable: false });
    expect(await landOn(first)).toBe('/setup');

    await browser.context.clearCookies();
    expect(await landOn(first)).toBe('/sign-in');
    await first.close();
    await server.close();
  });
});
