// The setup screen of the browser build served by the test server (same origin, cookie session): a signed-in
// person's new workspace is made on the server.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { resolve } from 'node:path';
import { makeTestCa, startTestServer, type TestServer } from '../../tests/server/index.mjs';
import { openBrowser, type Session } from './support/browser';

const ca = makeTestCa();
const built = resolve(__dirname, '..', 'dist-browser');
let server: TestServer;
let browser: Session;

beforeAll(async () => {
  browser = await openBrowser({ args: ['--ignore-certificate-errors-spki-list=' + ca.spki] });
  server = await startTestServer({ ca, staticDir: built });
});
afterAll(async () => {
  await browser.close();
  await server.close();
});

describe('the setup screen against a real server', () => {
  it('creates a signed-in person’s workspace on the server by default', async () => {
    const page = await browser.context.newPage();
    await page.goto(server.url + '/setup');
    await page.evaluate(async () => {
      await fetch('/api/v1/auth/sign-up/email', {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ name: 'Admin', email: 'admin@example.test', password: 'long-enough-pw' }),
      });
    });
    await page.goto(server.url + '/setup');
    const server_ = page.getByRole('radio', { name: /Self-hosted/ });
    await server_.waitFor({ timeout: 30000 });
    await expect(server_.isChecked()).resolves.toBe(true);
    await page.getByLabel('Workspace name').fill('Team notes');
    await page.getByRole('button', { name: 'Create workspace' }).click();
    await page.waitForURL(/\/w\/[^/]+\/p\//, { timeout: 30000 });
    const id = new URL(page.url()).pathname.split('/')[2];
    expect(server.state.workspaces.find((workspace) => workspace.id === id)?.name).toBe('Team notes');
    await page.close();
  });
});
