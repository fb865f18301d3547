// Sharing into the application and uploading workspaces, in the browser build served by the test server: a shared
// link saved to the inbox, and a local workspace moved to the signed-in account's server, or copied there.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { makeTestCa, startTestServer, type TestServer } from '../../tests/server/index.mjs';
import { signUp } from '../../tests/server/client.mjs';
import { openBrowser, type Session } from './support/browser';
import { row } from './support/app';

const ca = makeTestCa();
const built = resolve(__dirname, '..', 'dist-browser');
const PASSWORD = 'long-enough-pw';
let server: TestServer;
let browser: Session;
let page: Page;

/** A fresh profile each time: no workspaces, no cookie. */
beforeAll(async () => {
  browser = await openBrowser({ args: ['--ignore-certificate-errors-spki-list=' + ca.spki] });
});
afterAll(() => browser.close());
beforeEach(async () => {
  server = await startTestServer({ ca, staticDir: built });
  await browser.context.clearCookies();
  page = await browser.context.newPage();
});
afterEach(async () => {
  await page.evaluate(async () => {
    localStorage.clear();
    for (const db of (await indexedDB.databases?.()) ?? []) if (db.name) indexedDB.deleteDatabase(db.name);
    const root = await navigator.storage.getDirectory();
    for await (const name of (root as unknown as { keys(): AsyncIterable<string> }).keys()) await root.removeEntry(name, { recursive: true }).catch(() => undefined);
  }).catch(() => undefined);
  await page.close();
  await server.close();
});

async function signedInWithLocalWorkspace(): Promise<string> {
  await signUp(server, 'ada@example.test', { password: PASSWORD });
  await page.goto(server.url + '/sign-in');
  await page.getByLabel('Email').fill('ada@example.test');
  await page.getByLabel('Password').fill(PASSWORD);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await page.waitForURL((url) => url.pathname === '/setup', { timeout: 30000 });
  // Signed in, the server is the default place: this one stays on the device.
  await page.getByRole('radio', { name: /This device only/ }).check({ timeout: 30000 });
  await page.getByRole('button', { name: 'Create workspace' }).click();
  await page.waitForURL((url) => url.pathname.startsWith('/w/'), { timeout: 30000 });
  return new URL(page.url()).pathname.split('/')[2];
}

describe('sharing and uploading', () => {
  it('saves a shared link to a new workspace made from the sheet, titled by its host', async () => {
    await page.goto(server.url + '/share?text=' + encodeURIComponent('https://example.com/read'));
    await page.getByText("You can't add pages to any workspace here. Create one on this device to keep this.").waitFor({ timeout: 30000 });
    await page.getByRole('button', { name: 'Create a local workspace' }).click();
    await expect.poll(() => page.getByLabel('Title').inputValue(), { timeout: 30000 }).toBe('example.com');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByText('Saved to Inbox').waitFor();
    await page.getByRole('button', { name: 'Open' }).click();
    await page.waitForURL((url) => url.pathname.includes('/p/'), { timeout: 30000 });
    await expect.poll(() => page.locator('[data-page-title]').textContent()).toBe('example.com');
    await page.getByRole('button', { name: 'Keep sidebar open' }).click().catch(() => undefined);
    await row(page, 'example.com').waitFor();
  });

  it('uploads a local workspace under its own id from the sync settings', async () => {
    const id = await signedInWithLocalWorkspace();
    await page.goto(`${server.url}/w/${id}/settings/sync`);
    await page.getByRole('button', { name: 'Upload to self-hosted server' }).click();
    await page.getByRole('button', { name: 'Upload', exact: true }).click();
    await expect.poll(() => server.state.workspaces.map((w) => w.id)).toEqual([id]);
    // The open workspace reloads as a server workspace of the account: its sync status instead of the offer.
    await expect.poll(async () => page.locator('[data-section="sync"]').textContent(), { timeout: 30000 }).not.toContain('only on this device');
    expect(server.state.workspaces[0].ownerId).toBe(server.state.users[0].id);
  });

  it("puts the server's preview of a shared link into its bookmark in a synced workspace", async () => {
    const id = await signedInWithLocalWorkspace();
    await page.goto(`${server.url}/w/${id}/settings/sync`);
    await page.getByRole('button', { name: 'Upload to self-hosted server' }).click();
    await page.getByRole('button', { name: 'Upload', exact: true }).click();
    await expect.poll(async () => page.locator('[data-section="sync"]').textContent(), { timeout: 30000 }).not.toContain('only on this device');
    server.state.info.features = { ...(server.state.info.features as object), linkPreviews: true };
    server.state.previews.set('https://example.com/story', { title: 'The Whole Story', description: 'Told at length' });
    await page.goto(server.url + '/share?url=' + encodeURIComponent('https://example.com/story'));
    await page.getByRole('button', { name: 'Save', exact: true }).click({ timeout: 30000 });
    await page.getByRole('button', { name: 'Open' }).click({ timeout: 30000 });
    await page.waitForURL((url) => url.pathname.includes('/p/'), { timeout: 30000 });
    await expect.poll(() => page.locator('[data-screen="page"]').textContent(), { timeout: 30000 }).toContain('The Whole Story');
    expect(server.requests.some((r) => r.path === `/api/v1/workspaces/${id}/link-preview`)).toBe(true);
  });

  it('resumes under its own id after a create whose answer was lost, offering no copy', async () => {
    const id = await signedInWithLocalWorkspace();
    server.faults.add({ method: 'POST', path: '/api/v1/workspaces', dropAnswer: true });
    await page.goto(`${server.url}/w/${id}/settings/sync`);
    await page.getByRole('button', { name: 'Upload to self-hosted server' }).click();
    await page.getByRole('button', { name: 'Upload', exact: true }).click();
    // Chromium may send the create again by itself on the lost connection; either way the next create meets a 409
    // for this account's own workspace and the upload goes on.
    const lost = page.getByText("Couldn't reach your server. Check your connection and try again.");
    const done = async () => !(await page.locator('[data-section="sync"]').textContent())?.includes('only on this device');
    await expect.poll(async () => (await lost.count()) > 0 || (await done()), { timeout: 30000 }).toBe(true);
    if ((await lost.count()) > 0) await page.getByRole('button', { name: 'Upload', exact: true }).click();
    await expect.poll(done, { timeout: 30000 }).toBe(true);
    expect(await page.getByText('as a copy instead').count()).toBe(0);
    expect(server.state.workspaces.map((w) => w.id)).toEqual([id]);
    expect(server.requests.filter((r) => r.method === 'POST' && r.path === '/api/v1/workspaces').length).toBeGreaterThanOrEqual(2);
  });

  it('offers a copy when the server knows the id for someone else, and the copy gets a new id', async () => {
    const id = await signedInWithLocalWorkspace();
    await signUp(server, 'zed@example.test', { password: PASSWORD });
    const zed = server.state.users.find((u) => u.email === 'zed@example.test')!.id;
    server.state.workspaces.push({ id, name: 'Taken', ownerId: zed, members: [{ userId: zed, role: 'owner' }], createdAt: new Date().toISOString(), files: [] });
    await page.goto(`${server.url}/w/${id}/settings/sync`);
    await page.getByRole('button', { name: 'Upload to self-hosted server' }).click();
    await page.getByRole('button', { name: 'Upload', exact: true }).click();
    await page.getByText('This workspace can\'t be uploaded with its current id. You can upload “My Notes” as a copy instead.').waitFor({ timeout: 30000 });
    await page.getByRole('button', { name: 'Upload as a copy' }).click();
    await page.waitForURL((url) => url.pathname.startsWith('/w/') && !url.pathname.startsWith(`/w/${id}`), { timeout: 30000 });
    const copy = new URL(page.url()).pathname.split('/')[2];
    await expect.poll(() => server.state.workspaces.map((w) => w.id).sort()).toEqual([copy, id].sort());
    expect(server.state.workspaces.find((w) => w.id === copy)?.ownerId).toBe(server.state.users[0].id);
  });
});
