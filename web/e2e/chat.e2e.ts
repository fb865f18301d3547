// The chat in Chromium against the test server: the pane opens from its floating button on a synced workspace,
// sends a turn to the server's AI with the open page attached, shows the streamed answer, saves the chat on the
// server, the chat screen shows the same thread, and "Ask AI" on a block starts a chat about it.
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { TestServer } from '../../tests/server/index.mjs';
import type { Session } from './support/browser';
import { pageEditor } from './support/app';
import { account, harnessTab, link, openSyncedSite, serverWorkspace } from './support/server-site';

let server: TestServer;
let device: Session;

beforeAll(async () => {
  ({ server, device } = await openSyncedSite());
  server.ai.announce({ enabled: true, model: 'test-model' });
  const info = server.state.info as { features?: Record<string, unknown> };
  info.features = { ...info.features, aiChatSync: true };
});
afterAll(async () => {
  await device?.close();
  await server?.close();
});

const heldChats = () => [...(server.state.chats as Map<string, Map<string, { title: string; messages: { content: string }[] }>>).values()].flatMap((chats) => [...chats.values()]);

it('chats with the server AI about the open page and its blocks, keeping the chat on the server', async () => {
  const setup = await harnessTab(device, server.url);
  const userId = await account(setup, '/api/v1/auth/sign-up/email', { name: 'Ann', email: 'chat@example.test', password: 'long-enough-pw' });
  await setup.close();
  const page: Page = await device.context.newPage();
  const { workspaceId, pagePath } = await serverWorkspace(page, server.url);
  await link(device, server.url, workspaceId, userId);
  await page.goto(server.url + pagePath);
  await pageEditor(page).waitFor({ timeout: 30000 });

  await page.getByRole('button', { name: 'Open Ask AI' }).click();
  const pane = page.getByRole('complementary', { name: 'Ask AI pane' });
  await expect.poll(() => pane.locator('[data-mode]').textContent(), { timeout: 30000 }).toBe('Server · test-model');
  expect(await pane.locator('[data-attached]').count()).toBe(1);

  const field = pane.getByRole('textbox', { name: 'Ask about your notes…' });
  await field.fill('What is on this page?');
  await field.press('Enter');
  const answer = pane.locator('[data-message="assistant"]').last();
  await expect.poll(() => answer.textContent(), { timeout: 30000 }).toContain('You said: What is on this page?');
  await pane.getByRole('button', { name: 'Send' }).waitFor({ timeout: 30000 });

  const chatRequest = server.requests.find((request) => request.method === 'POST' && request.path.endsWith('/ai/chat'));
  expect(JSON.parse(chatRequest!.body)).toMatchObject({ messages: [{ role: 'user', content: 'What is on this page?', source: 'typed' }], contextPageIds: [pagePath.split('/').pop()] });

  // The chat is saved on the server once it has rested for a moment.
  await expect.poll(() => heldChats().map((chat) => chat.title), { timeout: 30000 }).toEqual(['What is on this page?']);
  await expect.poll(() => pane.locator('[data-sync-badge]').textContent(), { timeout: 30000 }).toBe('Synced');

  await page.goto(`${server.url}/w/${workspaceId}/chat`);
  const screen = page.getByRole('region', { name: 'Ask AI' });
  await expect.poll(() => screen.getByRole('heading', { level: 2 }).textContent(), { timeout: 30000 }).toBe('What is on this page?');
  expect(await page.getByRole('complementary', { name: 'Ask AI pane' }).count()).toBe(0);
  expect(await page.getByRole('button', { name: 'Open Ask AI' }).count()).toBe(0);

  // "Ask AI" on a block hands it to the pane, which starts a chat about it.
  await page.goto(server.url + pagePath);
  await pageEditor(page).waitFor({ timeout: 30000 });
  await page.locator('.page-editor [data-content-type]').first().hover();
  await page.getByRole('button', { name: 'Drag to move, click for the menu' }).click();
  await page.getByRole('menuitem', { name: 'Ask AI' }).click();
  const handed = page.getByRole('complementary', { name: 'Ask AI pane' });
  await expect.poll(() => handed.locator('[data-selection]').textContent(), { timeout: 30000 }).toContain('1 selected block');
  const asked = server.requests.length;
  await handed.getByRole('button', { name: 'Summarize selection' }).click();
  await expect.poll(() => server.requests.slice(asked).some((request) => request.path.endsWith('/ai/chat')), { timeout: 30000 }).toBe(true);
  const withBlocks = JSON.parse(server.requests.slice(asked).find((request) => request.path.endsWith('/ai/chat'))!.body);
  expect(withBlocks.contextSelection).toMatchObject({ blockCount: 1, pageId: pagePath.split('/').pop() });
  expect(withBlocks.messages).toEqual([{ role: 'user', content: 'Summarize the selected blocks concisely.', source: 'typed' }]);
  await page.close();
});
