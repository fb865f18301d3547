// The invite screen of the browser build against the test server: looking an invite up, joining it by signing up,
// signing in or as the signed-in person, and keeping its token out of storage, the console and other requests.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { resolve } from 'node:path';
import type { ConsoleMessage, Page } from 'playwright-core';
import { makeTestCa, startTestServer, type TestServer } from '../../tests/server/index.mjs';
import { call, signUp } from '../../tests/server/client.mjs';
import { openBrowser, type Session } from './support/browser';

const ca = makeTestCa();
const built = resolve(__dirname, '..', 'dist-browser');
const PASSWORD = 'long-enough-pw';
let server: TestServer;
let browser: Session;
let page: Page;
let consoleLines: string[];
let ownerToken: string;

const heading = () => page.locator('h1').first().textContent();

async function invite(email: string, role = 'member'): Promise<{ link: string; token: string }> {
  const res = await call(server, 'POST', '/api/v1/workspaces/w1/invites', { token: ownerToken, body: { emails: [email], role } });
  const link = res.json[0].link as string;
  return { link, token: link.slice(link.lastIndexOf('/') + 1) };
}

/** Signs the browser in through the server's own route (the cookie session). */
async function signInBrowser(email: string) {
  await page.goto(server.url + '/sign-in');
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(PASSWORD);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await page.waitForURL((url) => url.pathname !== '/sign-in');
}

async function storageText(): Promise<string> {
  return page.evaluate(async () => {
    const dump = (s: Storage) => Object.keys(s).map((k) => k + '=' + s.getItem(k)).join('\n');
    return dump(localStorage) + '\n' + dump(sessionStorage);
  });
}

beforeAll(async () => {
  browser = await openBrowser({ args: ['--ignore-certificate-errors-spki-list=' + ca.spki] });
});
afterAll(() => browser.close());
beforeEach(async () => {
  server = await startTestServer({ ca, staticDir: built });
  ownerToken = (await signUp(server, 'olga@example.test', { password: PASSWORD })).token as string;
  const ownerId = server.state.users[0].id;
  server.state.workspaces.push({ id: 'w1', name: 'Team', ownerId, members: [{ userId: ownerId, role: 'owner' }], createdAt: new Date().toISOString(), files: [] });
  await browser.context.clearCookies();
  page = await browser.context.newPage();
  consoleLines = [];
  page.on('console', (message: ConsoleMessage) => consoleLines.push(message.text()));
});
afterEach(async () => {
  await page.close();
  await server.close();
});

describe('the invite screen against the test server', () => {
  it('signs a new person up through the link and opens the workspace, keeping the token to itself', async () => {
    const { link, token } = await invite('new@example.test');
    await page.goto(link);
    await page.waitForURL((url) => url.pathname === '/invite');
    expect(await heading()).toBe('Create your account');
    await expect.poll(() => page.locator('main').textContent()).toContain('olga invited you to join Team as a member.');
    await page.getByLabel('Name').fill('Nina');
    await page.getByLabel('Password').fill(PASSWORD);
    await page.getByRole('button', { name: 'Create account and join' }).click();
    await page.waitForURL((url) => url.pathname === '/w/w1', { timeout: 30000 });
    expect(server.state.workspaces[0].members.map((m) => m.role)).toEqual(['owner', 'member']);
    expect(await storageText()).not.toContain(token);
    expect(consoleLines.join('\n')).not.toContain(token);
    const carrying = server.requests.filter((r) => r.path.includes(token) || JSON.stringify(r.query).includes(token) || r.body.includes(token));
    expect(carrying.map((r) => r.path).filter((path) => path !== `/invite/${token}` && !path.startsWith('/api/v1/invites/'))).toEqual([]);
  });

  it('says when a link is no longer valid, and when the server cannot be reached until it can', async () => {
    await page.goto(server.url + '/invite/not-a-token');
    await expect.poll(heading).toBe('This invite link is no longer valid');
    const { link } = await invite('ann@example.test');
    // Until the server is back: the screen may look the invite up again by itself (on focus or a new mount).
    server.faults.add({ method: 'GET', path: /^\/api\/v1\/invites\//, status: 500, times: Infinity });
    await page.goto(link);
    await expect.poll(heading).toBe("Can't reach the server");
    server.faults.clear();
    await page.getByRole('button', { name: 'Try again' }).click();
    await expect.poll(heading).toBe('Create your account');
  });

  it('shows the wrong account with the invited address masked', async () => {
    await signUp(server, 'bob@example.test', { password: PASSWORD });
    await signInBrowser('bob@example.test');
    const { link } = await invite('ann@example.test');
    await page.goto(link);
    await expect.poll(heading).toBe('Wrong account');
    expect(await page.locator('main').textContent()).toContain('This invite is for a***@example.test. You are signed in as bob@example.test.');
  });

  it('turns a sign-up whose address got an account meanwhile into signing in, then joins', async () => {
    const { link } = await invite('ann@example.test', 'admin');
    await page.goto(link);
    await expect.poll(heading).toBe('Create your account');
    await signUp(server, 'ann@example.test', { password: PASSWORD });
    await page.getByLabel('Name').fill('Ann');
    await page.getByLabel('Password').fill(PASSWORD);
    await page.getByRole('button', { name: 'Create account and join' }).click();
    await expect.poll(heading).toBe('Sign in to join');
    expect(await page.locator('main').textContent()).toContain('An account with this email already exists. Sign in to join.');
    expect(await page.locator('main').textContent()).toContain('as an admin.');
    await page.getByLabel('Password').fill(PASSWORD);
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
    await expect.poll(heading).toBe('Join workspace');
  });

  it('joins as the signed-in person and opens the workspace even when the workspace list fails', async () => {
    await signUp(server, 'ann@example.test', { password: PASSWORD });
    await signInBrowser('ann@example.test');
    const { link } = await invite('Ann@Example.test', 'viewer');
    await page.goto(link);
    await expect.poll(heading).toBe('Join workspace');
    server.faults.add({ method: 'GET', path: '/api/v1/workspaces', status: 500, times: 20 });
    await page.getByRole('button', { name: 'Join', exact: true }).click();
    await page.waitForURL((url) => url.pathname === '/w/w1', { timeout: 30000 });
    await page.locator('[data-screen="workspace-missing"]').waitFor({ state: 'detached', timeout: 5000 }).catch(() => undefined);
    expect(await page.locator('[data-screen="workspace-missing"]').count()).toBe(0);
    expect(server.state.workspaces[0].members.find((m) => m.role === 'viewer')).toBeTruthy();
  });
});
