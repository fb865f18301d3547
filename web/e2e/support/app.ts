// Steps on the real application shared by its browser tests: the first start, the sidebar's tree and its rows.

import { expect, inject } from 'vitest';
import type { Page } from 'playwright-core';

export const tree = (page: Page) => page.getByRole('tree', { name: 'Pages and folders' });
export const row = (page: Page, name: string) => tree(page).getByRole('treeitem', { name, exact: true });
export const pageEditor = (page: Page) => page.locator('[data-screen="page"] .page-editor');

/** Creates the first workspace from the setup screen and keeps the sidebar open. */
export async function firstStart(page: Page): Promise<void> {
  await page.goto(inject('baseUrl') + '/');
  await page.waitForSelector('[data-screen="setup"]', { timeout: 30000 });
  await expect(page.getByLabel('Workspace name').inputValue()).resolves.toBe('My Notes');
  await page.getByRole('button', { name: 'Create workspace' }).click();
  await page.waitForSelector('[data-screen="page"]', { timeout: 30000 });
  await row(page, 'Inbox').waitFor();
  await page.getByRole('button', { name: 'Keep sidebar open' }).click();
  await page.locator('[data-sidebar-mode="docked"]').waitFor();
  // The welcome page is open, and its folder, the Inbox, opened with it.
  await row(page, 'Welcome to Norvane').waitFor();
}

/** Answers "Not now" to the dialog a workspace the account lost opens with, so the screen behind it can be used. */
export async function dismissAccessLost(page: Page): Promise<void> {
  const dialog = page.locator('[data-dialog="access-lost"]');
  await dialog.waitFor({ timeout: 30000 });
  await dialog.getByRole('button', { name: 'Not now' }).click();
  await dialog.waitFor({ state: 'detached' });
}

/** Renames the focused row with F2 and waits for the row under its new title. */
export async function renameFocused(page: Page, title: string): Promise<void> {
  await page.keyboard.press('F2');
  const input = tree(page).getByRole('textbox', { name: 'Rename' });
  await input.waitFor();
  await input.fill(title);
  await page.keyboard.press('Enter');
  await row(page, title).waitFor();
}

export async function renameRow(page: Page, from: string, to: string): Promise<void> {
  await row(page, from).focus();
  await renameFocused(page, to);
}

/** Makes a page with the button given, names it in the sidebar and waits until it is the open page. */
export async function newPage(page: Page, button: string, title: string): Promise<void> {
  await page.getByRole('button', { name: button, exact: true }).click();
  await row(page, 'Untitled').waitFor();
  await renameRow(page, 'Untitled', title);
  await expect.poll(() => page.locator('[data-page-title]').textContent()).toBe(title);
}

/** A 1×1 GIF of one colour; two colours give two blobs. GIFs are stored as they are, so the blob's hash is the bytes'. */
export function gif(red: number): Buffer {
  const bytes = Buffer.from('R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==', 'base64');
  // The first colour of the palette.
  bytes[13] = red;
  return bytes;
}

/** Pastes image files into the open, empty page, as a person pasting copied images does. */
export async function pasteImages(page: Page, images: Buffer[]) {
  await pageEditor(page).click();
  await pageEditor(page).evaluate((editor, images) => {
    const transfer = new DataTransfer();
    images.forEach((data, n) => transfer.items.add(new File([new Uint8Array(data)], `image-${n}.gif`, { type: 'image/gif' })));
    editor.dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true }));
  }, images.map((bytes) => [...bytes]));
  await expect.poll(() => pageEditor(page).locator('[data-content-type="image"]').count()).toBe(images.length);
}
