// Workspace access in Chromium against the test server: the account's workspaces arrive from the server, roles and
// removal follow it, another account on the same profile is kept out, and nothing starts before the session answers.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { TestServer } from '../../tests/server/index.mjs';
import type { Session } from './support/browser';
import { pageEditor } from './support/app';
import { keepSidebarOpen, openSyncedSite, serverWorkspace } from './support/server-site';

let server: TestServer;
let device: Session;

beforeAll(async () => {
  ({ server, device } = await openSyncedSite());
});
afterAll(async () => {
  await device?.close();
  await server?.close();
});

async function harness<T>(run: (page: Page) => Promise<T>): Promise<T> {
  const page = await device.context.newPage();
  await page.goto(server.url + '/harness.html');
  await page.waitForFunction(() => document.body.dataset.ready === '1');
  try {
    return await run(page);
  } finally {
    await page.evaluate(() => (window as any).harness.sync.closeStore()).catch(() => {});
    await page.close();
  }
}

/** Signs up (or in) on the profile's cookie and gives the user id. */
const account = (page: Page, path: string, body: Record<string, string>) =>
  page.evaluate(
    async ({ path, body }) => {
      await fetch('/api/v1/auth/sign-out', { method: 'POST' });
      const res = await fetch(path, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
      if (!res.ok) throw new Error('sign-in failed ' + res.status);
      return (await (await fetch('/api/v1/auth/get-session')).json()).user.id as string;
    },
    { path, body },
  );

const editorText = (page: Page) => pageEditor(page).textContent();
const viewerControls = (page: Page) => page.locator('[title="You can view this workspace"]').count();
const requestsSince = (mark: number, method: string, path: string) => server.requests.slice(mark).filter((r) => r.method === method && r.path === path).length;

describe('workspace access against the server', () => {
  let a: Page;
  let userA: string;
  let workspaceId: string;
  let pagePath: string;

  it('adds the server workspaces of the signed-in account and opens them', async () => {
    userA = await harness((page) => account(page, '/api/v1/auth/sign-up/email', { name: 'Ann', email: 'ann@example.test', password: 'long-enough-pw' }));
    a = await device.context.newPage();
    ({ workspaceId, pagePath } = await serverWorkspace(a, server.url));
    await harness((page) => page.evaluate(({ id, user }) => (window as any).harness.sync.linkWorkspace(id, 'My Notes', user), { id: workspaceId, user: userA }));
    server.state.workspaces.push({ id: 'W1', name: 'Team', ownerId: 'someone', members: [{ userId: 'someone', role: 'owner' }, { userId: userA, role: 'member' }], createdAt: 'garbage', files: [] });
    await a.reload();
    await pageEditor(a).waitFor({ timeout: 30000 });
    await expect.poll(() => requestsSince(0, 'GET', '/api/v1/workspaces'), { timeout: 30000 }).toBeGreaterThan(0);
    await a.waitForTimeout(500);
    await a.goto(server.url + '/w/W1');
    await a.locator('[data-sidebar-mode]').first().waitFor({ timeout: 30000 });
    expect(await a.locator('[data-screen="workspace-missing"]').count()).toBe(0);
  });

  it('starts nothing before the session answers', async () => {
    server.faults.add({ path: '/api/v1/auth/get-session', delayMs: 3000 });
    const mark = server.requests.length;
    await a.goto(server.url + pagePath);
    await expect.poll(() => requestsSince(mark, 'GET', '/api/v1/auth/get-session'), { timeout: 10000 }).toBeGreaterThan(0);
    await a.waitForTimeout(1500);
    expect(await a.locator('[data-screen="page"]').count()).toBe(0);
    expect([requestsSince(mark, 'POST', '/api/v1/sync/ticket'), requestsSince(mark, 'GET', '/api/v1/workspaces')]).toEqual([0, 0]);
    await pageEditor(a).waitFor({ timeout: 30000 });
    await expect.poll(() => requestsSince(mark, 'POST', '/api/v1/sync/ticket'), { timeout: 30000 }).toBeGreaterThan(0);
  });

  it('follows the role the server gives: a viewer stores nothing, a member edits again without a reload', async () => {
    await keepSidebarOpen(a);
    const before = await editorText(a);
    server.workspaces.setRole(workspaceId, userA, 'viewer');
    await a.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
    await expect.poll(() => viewerControls(a), { timeout: 30000 }).toBeGreaterThan(0);
    await pageEditor(a).click();
    await a.keyboard.press('Control+End');
    await a.keyboard.type(' Typed as a viewer.');
    await a.waitForTimeout(500);
    await a.reload();
    await pageEditor(a).waitFor({ timeout: 30000 });
    await expect.poll(() => viewerControls(a), { timeout: 30000 }).toBeGreaterThan(0);
    expect(await editorText(a)).toBe(before);

    server.workspaces.setRole(workspaceId, userA, 'member');
    await a.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
    await expect.poll(() => viewerControls(a), { timeout: 30000 }).toBe(0);
    await pageEditor(a).click();
    await a.keyboard.press('Control+End');
    await a.keyboard.type(' Member again.');
    await expect.poll(() => editorText(a), { timeout: 10000 }).toContain('Member again.');
  });

  it('shows the server refusing a delete after a rename there', async () => {
    server.workspaces.setRole(workspaceId, userA, 'owner');
    await a.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
    await a.goto(server.url + `/w/${workspaceId}/settings/general`);
    await a.locator('[data-section="danger-zone"]').getByRole('button', { name: 'Transfer ownership' }).waitFor({ timeout: 30000 });
    await a.locator('[data-section="danger-zone"]').getByRole('button', { name: 'Delete workspace' }).click();
    const dialog = a.locator('[data-dialog="delete-workspace"]');
    await dialog.getByRole('textbox').fill('My Notes');
    server.state.workspaces.find((w) => w.id === workspaceId)!.name = 'Renamed elsewhere';
    await dialog.getByRole('button', { name: 'Delete workspace' }).click();
    await expect.poll(() => dialog.getByRole('alert').textContent(), { timeout: 10000 }).toBe("That isn't the workspace's name.");
    expect(server.state.workspaces.some((w) => w.id === workspaceId)).toBe(true);
  });

  it('asks about the copy of a workspace the account lost, and asks again from the banner', async () => {
    await a.goto(server.url + pagePath);
    await pageEditor(a).waitFor({ timeout: 30000 });
    server.workspaces.remove(workspaceId, userA);
    await a.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
    const lost = a.locator('[data-dialog="access-lost"]');
    await lost.waitFor({ timeout: 30000 });
    expect(await lost.textContent()).toContain('You no longer have access to My Notes.');
    await lost.getByRole('button', { name: 'Not now' }).click();
    await lost.waitFor({ state: 'detached' });
    await a.getByRole('button', { name: 'Review' }).click();
    await lost.waitFor();
    await lost.getByRole('button', { name: 'Not now' }).click();
  });

  it("keeps another account out of this account's workspace on the same profile", async () => {
    await account(a, '/api/v1/auth/sign-up/email', { name: 'Bob', email: 'bob@example.test', password: 'long-enough-pw' });
    const mark = server.requests.length;
    await a.goto(server.url + '/w/W1');
    await a.locator('[data-sidebar-mode]').first().waitFor({ timeout: 30000 });
    await expect.poll(() => a.locator('[title="Sign in again to edit"]').count(), { timeout: 30000 }).toBeGreaterThan(0);
    await a.waitForTimeout(1000);
    expect([requestsSince(mark, 'POST', '/api/v1/sync/ticket'), requestsSince(mark, 'GET', '/api/v1/workspaces')]).toEqual([0, 0]);
  });
});
