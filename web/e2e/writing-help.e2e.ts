// The writing help in Chromium on the real application, in device mode against the test server's fake provider
// (served from the site's own origin): the runner is loaded on first use, the answer streams into the popover and
// replaces the selection as one undo step.
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { TestServer } from '../../tests/server/index.mjs';
import type { Session } from './support/browser';
import { account, harnessTab, openSyncedSite, serverWorkspace } from './support/server-site';

let server: TestServer;
let device: Session;
beforeAll(async () => {
  ({ server, device } = await openSyncedSite());
});
afterAll(async () => {
  await device.close();
  await server.close();
});

const editor = (page: Page) => page.locator('[data-screen="page"] .page-editor');
const popover = (page: Page) => page.locator('.writing-help');
const typed = (page: Page) => editor(page).getByText(/^The meeting is/);
// A retry runs against the same server, so each attempt signs up anew.
let attempt = 0;

it('streams an answer for the selection from the own provider and replaces it as one undo step', async () => {
  const tab = await harnessTab(device, server.url);
  await account(tab, '/api/v1/auth/sign-up/email', { name: 'Ada', email: `ada${++attempt}@example.test`, password: 'correct horse battery' });
  await tab.close();
  const page = await device.context.newPage();
  const { pagePath } = await serverWorkspace(page, server.url);
  const config = { enabled: true, protocol: 'openai-compatible', baseUrl: `${server.url}/provider/v1`, model: 'test-model', source: 'device', allowWithoutAsking: false };
  await page.evaluate((value) => localStorage.setItem('norvane:ai-config', JSON.stringify(value)), config);
  await page.goto(server.url + pagePath);
  await editor(page).waitFor({ timeout: 30000 });
  await editor(page).click();
  // A line of its own at the end of the starter page.
  await page.keyboard.press('Control+End');
  await page.keyboard.press('Enter');
  await page.keyboard.type('The meeting is tomorow.');
  await page.keyboard.down('Shift');
  for (let i = 0; i < 'tomorow.'.length; i++) await page.keyboard.press('ArrowLeft');
  await page.keyboard.up('Shift');

  server.provider.reset();
  server.provider.script({ text: ['tomorrow', '.'] });
  await page.keyboard.press('Control+Shift+J');
  await popover(page).getByRole('button', { name: 'Fix grammar' }).click();
  await popover(page).getByRole('button', { name: 'Replace' }).waitFor({ timeout: 30000 });
  await expect.poll(() => popover(page).locator('.writing-help-answer').textContent()).toBe('tomorrow.');
  await popover(page).getByRole('button', { name: 'Replace' }).click();
  await expect.poll(() => typed(page).textContent()).toBe('The meeting is tomorrow.');
  await expect.poll(() => popover(page).isHidden()).toBe(true);

  const [call] = server.provider.calls;
  expect(call.body).toMatchObject({ model: 'test-model', stream: true });
  expect(JSON.stringify(call.body.messages)).toContain('Task: Fix spelling');
  expect(JSON.stringify(call.body.messages)).toContain('Selected text:\\n<note_content>\\ntomorow.\\n</note_content>');

  await page.keyboard.press('Control+z');
  await expect.poll(() => typed(page).textContent()).toBe('The meeting is tomorow.');
});
