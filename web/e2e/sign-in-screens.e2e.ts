// The sign-in screens of the browser build, served by the test server itself (same origin, cookie session), from
// the first admin to a forgotten password, e-mail verification through the outbox, and Google through the server's
// fake consent.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { makeTestCa, startTestServer, type TestServer } from '../../tests/server/index.mjs';
import { openBrowser, type Session } from './support/browser';

const ca = makeTestCa();
const built = resolve(__dirname, '..', 'dist-browser');
const PASSWORD = 'long-enough-pw';
let server: TestServer;
let browser: Session;
let page: Page;

/** An account with a password, as a sign-up would have left it. */
function addUser(email: string) {
  const role = server.state.users.length === 0 ? 'admin' : 'member';
  server.state.users.push({ id: 'u-' + email, name: email.split('@')[0], email, password: PASSWORD, google: null, emailVerified: true, role });
}

const path = () => new URL(page.url()).pathname + new URL(page.url()).search;
const heading = () => page.locator('h1').first().textContent();

async function signInWith(email: string, password: string) {
  await page.goto(server.url + '/sign-in');
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(password);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
}

async function sessionEmail(): Promise<string | null> {
  return page.evaluate(async () => {
    const answer = await (await fetch('/api/v1/auth/get-session')).json();
    return answer?.user?.email ?? null;
  });
}

beforeAll(async () => {
  browser = await openBrowser({ args: ['--ignore-certificate-errors-spki-list=' + ca.spki] });
});
afterAll(() => browser.close());
beforeEach(async () => {
  server = await startTestServer({ ca, staticDir: built, info: { auth: { google: true } } });
  await browser.context.clearCookies();
  page = await browser.context.newPage();
});
afterEach(async () => {
  await page.close();
  await server.close();
});

describe('the sign-in screens against the test server', () => {
  it('creates the first admin and goes on to the setup screen', async () => {
    await page.goto(server.url + '/');
    await page.waitForURL((url) => url.pathname === '/setup/admin');
    await page.getByLabel('Name').fill('Ada');
    await page.getByLabel('Email').fill('ada@example.test');
    await page.getByLabel('Password').fill(PASSWORD);
    await page.getByRole('button', { name: 'Create admin account' }).click();
    await page.waitForURL((url) => url.pathname === '/setup');
    expect(await sessionEmail()).toBe('ada@example.test');
  });

  it('says a wrong password in one sentence', async () => {
    addUser('ada@example.test');
    await signInWith('ada@example.test', 'not the password');
    await expect.poll(() => page.getByRole('alert').textContent()).toBe('Email or password is wrong');
  });

  it('resends the verification for an unverified e-mail, and its link verifies it', async () => {
    addUser('ada@example.test');
    server.state.requireVerification = true;
    server.state.users[0].emailVerified = false;
    await signInWith('ada@example.test', PASSWORD);
    await expect.poll(() => page.getByRole('alert').textContent()).toBe('Check your inbox to verify your email, then sign in.');
    await page.getByRole('button', { name: 'Resend verification email' }).click();
    await page.getByRole('button', { name: /^Sent\. Resend in \d+s$/ }).waitFor();
    const mail = server.outbox.findLast((m) => m.kind === 'verify' && m.to === 'ada@example.test');
    expect(mail).toBeTruthy();
    await page.goto(mail!.url);
    await page.getByText('Email verified').waitFor();
    expect(server.state.users[0].emailVerified).toBe(true);
  });

  it('resets a forgotten password through the mailed link and signs in with the new one', async () => {
    addUser('ada@example.test');
    await page.goto(server.url + '/sign-in');
    await page.getByRole('link', { name: 'Forgot password?' }).click();
    await page.getByLabel('Email').fill('ada@example.test');
    await page.getByRole('button', { name: 'Send reset link' }).click();
    await expect.poll(heading).toBe('Check your inbox');
    const mail = server.outbox.find((m) => m.kind === 'reset');
    await page.goto(mail!.url);
    await page.getByLabel('New password').fill('a brand new password');
    await page.getByRole('button', { name: 'Set new password' }).click();
    await page.waitForURL((url) => url.pathname === '/sign-in');
    await signInWith('ada@example.test', 'a brand new password');
    await page.waitForURL((url) => url.pathname !== '/sign-in');
    expect(await sessionEmail()).toBe('ada@example.test');
  });

  it('shows a closed sign-up', async () => {
    addUser('ada@example.test');
    server.state.info.signup = 'closed';
    await page.goto(server.url + '/sign-up');
    await expect.poll(heading).toBe('Sign-up is closed');
  });

  it('signs in with Google through the server consent, and a declined consent shows nothing', async () => {
    addUser('ada@example.test');
    server.state.consent.outcome = 'access_denied';
    await page.goto(server.url + '/sign-in');
    await page.getByRole('button', { name: 'Continue with Google' }).click();
    await page.waitForURL((url) => url.pathname === '/sign-in' && url.search === '');
    expect(await page.getByRole('alert').count()).toBe(0);

    server.state.consent.outcome = 'allow';
    await page.getByRole('button', { name: 'Continue with Google' }).click();
    await page.waitForURL((url) => url.pathname !== '/sign-in' && !url.pathname.startsWith('/fake-google'));
    expect(await sessionEmail()).toBe(server.state.consent.email);
  });

  it('takes the code out of the address on the loopback success page', async () => {
    await page.goto(server.url + '/callback?code=a&state=b');
    await page.getByText("You're signed in. You can close this tab and go back to Norvane.").waitFor();
    expect(path()).toBe('/callback');
  });
});
