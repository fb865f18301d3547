// Other people on a page, in Chromium on the test server: two members of a synced workspace open the same page on
// their own devices. One types, and the other sees a caret named after them; on the page's canvas the other sees
// their pointer, named too.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { makeTestCa, startTestServer, type TestServer } from '../../tests/server/index.mjs';
import { openBrowser, type Session } from './support/browser';
import { pageEditor } from './support/app';
import { account, buildSite, harnessTab, link, serverWorkspace } from './support/server-site';

const ca = makeTestCa();
let server: TestServer;
const devices: Session[] = [];

beforeAll(async () => {
  server = await startTestServer({ ca, staticDir: buildSite() });
  for (let i = 0; i < 2; i++) devices.push(await openBrowser({ args: ['--ignore-certificate-errors-spki-list=' + ca.spki] }));
});
afterAll(async () => {
  await Promise.all(devices.map((device) => device.close()));
  await server?.close();
});

async function signUp(device: Session, name: string, email: string): Promise<string> {
  const page = await harnessTab(device, server.url);
  try {
    return await account(page, '/api/v1/auth/sign-up/email', { name, email, password: 'long-enough-pw' });
  } finally {
    await page.close();
  }
}

const caretOf = (page: Page, userId: string) => pageEditor(page).locator(`[data-remote-cursor="${userId}"]`);
const board = (page: Page) => page.getByRole('application', { name: 'Canvas' });

async function showCanvas(page: Page): Promise<void> {
  await page.getByRole('group', { name: 'View mode' }).getByRole('button', { name: 'Canvas' }).click();
  await board(page).waitFor({ timeout: 30000 });
}

describe('other people on a page', () => {
  it("shows the other person's caret with their name while they type, and their pointer on the canvas", async () => {
    const annId = await signUp(devices[0], 'Ann Example', 'ann@example.test');
    const a = await devices[0].context.newPage();
    const { workspaceId, pagePath } = await serverWorkspace(a, server.url);
    await link(devices[0], server.url, workspaceId, annId);
    const bobId = await signUp(devices[1], 'Bob Example', 'bob@example.test');
    server.state.workspaces.find((w: { id: string }) => w.id === workspaceId)!.members.push({ userId: bobId, role: 'member' });
    await link(devices[1], server.url, workspaceId, bobId);

    await a.goto(server.url + pagePath);
    await pageEditor(a).waitFor({ timeout: 30000 });
    const b = await devices[1].context.newPage();
    await b.goto(server.url + pagePath);
    await pageEditor(b).waitFor({ timeout: 30000 });
    await b.getByRole('group', { name: 'People on this page' }).getByLabel('Ann Example').waitFor({ timeout: 30000 });

    await pageEditor(a).click();
    await a.keyboard.press('Control+End');
    await a.keyboard.type(' Typed by Ann.');
    await expect.poll(() => pageEditor(b).textContent(), { timeout: 30000 }).toContain('Typed by Ann.');
    await expect.poll(() => caretOf(b, annId).getAttribute('data-name'), { timeout: 30000 }).toBe('Ann Example');
    // The name is drawn beside the text, not in it.
    expect(await pageEditor(b).textContent()).not.toContain('Ann Example');
    expect(await caretOf(a, annId).count()).toBe(0);

    await showCanvas(a);
    await showCanvas(b);
    const box = (await board(a).boundingBox())!;
    // Moved in steps until the other board shows it: the first moves may come before the board has joined.
    await expect
      .poll(
        async () => {
          await a.mouse.move(box.x + box.width / 2 + 10, box.y + box.height / 2 + 10, { steps: 3 });
          await a.mouse.move(box.x + box.width / 2, box.y + box.height / 2, { steps: 3 });
          return b.locator(`[data-peer-pointer="${annId}"]`).textContent();
        },
        { timeout: 30000 },
      )
      .toBe('Ann Example');

    // Leaving the page takes the pointer off the other board.
    await a.close();
    await expect.poll(() => b.locator(`[data-peer-pointer="${annId}"]`).count(), { timeout: 30000 }).toBe(0);
  });
});
