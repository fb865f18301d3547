// An encrypted page with a picture and a sub-page, in Chromium on the test server, shared by two members: the owner
// encrypts both pages, approves the member, and both then type into each page at once. The server is scanned for the
// pages' words and the picture's bytes, which it may hold only as the plain upload from before encrypting. The
// member then locks and unlocks, and the owner decrypts both pages again.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { makeTestCa, startTestServer, type TestServer } from '../../tests/server/index.mjs';
import { harnessModule, openBrowser, type Session } from './support/browser';
import { pageEditor, row } from './support/app';
import { account, buildSite, harnessTab, keepSidebarOpen, link, serverWorkspace } from './support/server-site';

const ca = makeTestCa();
const sealed = harnessModule('sealed');
const keys = harnessModule('workspace-keys');
let server: TestServer;
const devices: Session[] = [];

beforeAll(async () => {
  server = await startTestServer({ ca, staticDir: buildSite(), e2ee: true });
  for (let i = 0; i < 2; i++) devices.push(await openBrowser({ args: ['--ignore-certificate-errors-spki-list=' + ca.spki] }));
});
afterAll(async () => {
  await Promise.all(devices.map((device) => device.close()));
  await server?.close();
});

async function inHarness<T>(device: Session, work: (page: Page) => Promise<T>): Promise<T> {
  const page = await harnessTab(device, server.url);
  try {
    return await work(page);
  } finally {
    await page.close();
  }
}

/** Pastes a striped PNG into the open page as another application would. */
async function pastePicture(page: Page): Promise<void> {
  await pageEditor(page).click();
  await page.evaluate(async () => {
    const canvas = new OffscreenCanvas(96, 64);
    const context = canvas.getContext('2d')!;
    for (let x = 0; x < 96; x += 4) {
      context.fillStyle = `hsl(${(x * 13) % 360}, 70%, 50%)`;
      context.fillRect(x, 0, 4, 64);
    }
    const data = new DataTransfer();
    data.items.add(new File([await canvas.convertToBlob({ type: 'image/png' })], 'stripes.png', { type: 'image/png' }));
    document.querySelector('[data-screen="page"] [contenteditable="true"]')!.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  });
}

const imageSource = (page: Page) => page.locator('[data-screen="page"] [data-content-type="image"]').first().getAttribute('data-src');
const imageShown = (page: Page) =>
  page.evaluate(() => [...document.querySelectorAll<HTMLImageElement>('[data-screen="page"] img.media-image')].some((image) => image.complete && image.naturalWidth > 0));
const editorText = (page: Page) => pageEditor(page).textContent();

/** Whether the caret sits at the start (or the end) of the page's text. */
const caretAtEdge = (page: Page, start: boolean) =>
  page.evaluate((start) => {
    const selection = getSelection();
    const editor = document.querySelector('[data-screen="page"] .page-editor');
    if (!selection?.rangeCount || !editor?.contains(selection.anchorNode)) return false;
    const range = document.createRange();
    range.selectNodeContents(editor);
    if (start) range.setEnd(selection.anchorNode!, selection.anchorOffset);
    else range.setStart(selection.anchorNode!, selection.anchorOffset);
    return range.toString().length === 0;
  }, start);

async function typeAt(page: Page, key: 'Control+Home' | 'Control+End', text: string): Promise<void> {
  await pageEditor(page).click();
  // The click's own caret may land after the key on a page still settling, so the key goes again until it holds.
  await expect.poll(async () => (await page.keyboard.press(key), caretAtEdge(page, key === 'Control+Home')), { timeout: 15000 }).toBe(true);
  await page.keyboard.type(text);
}

/** Both type at once at the two ends of the page, so neither's letters land inside the other's words. */
async function typeOnBoth(a: Page, b: Page, fromA: string, fromB: string): Promise<void> {
  await Promise.all([typeAt(a, 'Control+End', ' ' + fromA), typeAt(b, 'Control+Home', fromB + ' ')]);
  for (const page of [a, b]) {
    await expect.poll(() => editorText(page), { timeout: 30000 }).toContain(fromA);
    await expect.poll(() => editorText(page), { timeout: 30000 }).toContain(fromB);
  }
  // Each side's last keys may still be on their way to the other when both hold the two texts.
  await expect.poll(async () => (await editorText(a)) === (await editorText(b)), { timeout: 30000 }).toBe(true);
}

async function openOn(page: Page, path: string, shows: string): Promise<void> {
  await page.goto(server.url + path);
  await pageEditor(page).waitFor({ timeout: 30000 });
  await expect.poll(() => editorText(page), { timeout: 30000 }).toContain(shows);
}

describe('an encrypted page with a picture and a sub-page, shared by two members', () => {
  it('keeps the server to ciphertext while both members edit page and sub-page at once, and decrypts both again', async () => {
    const ownerId = await inHarness(devices[0], (page) => account(page, '/api/v1/auth/sign-up/email', { name: 'Olive', email: 'owner@example.test', password: 'long-enough-pw' }));
    const a = await devices[0].context.newPage();
    const { workspaceId, pagePath } = await serverWorkspace(a, server.url);
    const pageId = pagePath.split('/').pop()!;
    await link(devices[0], server.url, workspaceId, ownerId);
    await inHarness(devices[0], (page) => sealed(page, 'setup', 'owner passphrase words'));
    await a.reload();
    await keepSidebarOpen(a);
    await pageEditor(a).waitFor({ timeout: 30000 });

    await typeAt(a, 'Control+End', ' Words-before-encrypting.');
    await pastePicture(a);
    await expect.poll(() => imageSource(a), { timeout: 30000 }).toMatch(/^blob:[0-9a-f]{64}$/);
    const plainHash = (await imageSource(a))!.slice('blob:'.length);
    await expect.poll(() => server.state.blobs.has(`${workspaceId}/${plainHash}`), { timeout: 30000 }).toBe(true);

    const title = (await a.locator('[data-page-title]').textContent())!;
    await row(a, title).hover();
    await a.getByRole('button', { name: 'New page inside ' + title }).click();
    await expect.poll(() => new URL(a.url()).pathname, { timeout: 30000 }).not.toBe(pagePath);
    const subPath = new URL(a.url()).pathname;
    const subName = `ws:${workspaceId}:page:${subPath.split('/').pop()}`;
    await typeAt(a, 'Control+End', 'Sub-page-before-encrypting.');
    await expect.poll(() => server.sync.state(subName)?.length ?? 0, { timeout: 30000 }).toBeGreaterThan(0);

    // The sub-page follows its page by default.
    await openOn(a, pagePath, 'Words-before-encrypting.');
    await a.getByRole('button', { name: 'Page actions' }).click();
    await a.getByRole('menuitem', { name: 'Encrypt page…' }).click();
    const dialog = a.locator('[data-crypt-dialog]');
    expect(await dialog.getByRole('checkbox', { name: 'Also encrypt its 1 sub-page' }).isChecked()).toBe(true);
    await dialog.getByRole('button', { name: 'Encrypt', exact: true }).click();
    await a.getByText('Encrypted', { exact: true }).first().waitFor({ timeout: 60000 });
    expect(server.sync.state(`ws:${workspaceId}:page:${pageId}`)).toBeNull();
    expect(server.sync.state(subName)).toBeNull();
    await expect.poll(() => imageSource(a), { timeout: 30000 }).toMatch(/^eblob:[0-9a-f]{64}$/);
    const sealedHash = (await imageSource(a))!.slice('eblob:'.length);
    await expect.poll(() => server.state.blobs.get(`${workspaceId}/${sealedHash}`)?.sealed ?? null, { timeout: 30000 }).toBe('1');
    const sealedUploads = server.requests.filter((r) => r.method === 'PUT' && r.path === `/api/v1/workspaces/${workspaceId}/blobs/${sealedHash}`);
    expect(sealedUploads.map((r) => r.headers['x-norvane-sealed'])).toEqual(['1']);
    const mark = server.sealed.mark();

    // A second member sets up encryption on their own device and waits; the owner approves them.
    const memberId = await inHarness(devices[1], (page) => account(page, '/api/v1/auth/sign-up/email', { name: 'Milo', email: 'member@example.test', password: 'long-enough-pw' }));
    server.state.workspaces.find((w: { id: string }) => w.id === workspaceId)!.members.push({ userId: memberId, role: 'member' });
    await link(devices[1], server.url, workspaceId, memberId);
    await inHarness(devices[1], (page) => sealed(page, 'setup', 'member passphrase words'));
    await inHarness(devices[0], async (page) => {
      await keys(page, 'mount', workspaceId);
      await page.getByText('Milo is waiting for access to encrypted pages').waitFor({ timeout: 30000 });
      await page.getByRole('button', { name: 'Approve' }).click();
      await expect.poll(() => page.getByText('Milo is waiting for access to encrypted pages').count(), { timeout: 30000 }).toBe(0);
    });

    const b = await devices[1].context.newPage();
    await openOn(b, pagePath, 'Words-before-encrypting.');
    await expect.poll(() => imageSource(b), { timeout: 30000 }).toBe(await imageSource(a));
    await expect.poll(() => imageShown(b), { timeout: 30000 }).toBe(true);
    await typeOnBoth(a, b, 'Page-typed-by-owner.', 'Page-typed-by-member.');
    // Each sees the other's caret on the encrypted page too, named from the member list; the frame scan below holds
    // its unsealed states to positions.
    await expect.poll(() => b.locator(`[data-remote-cursor="${ownerId}"]`).getAttribute('data-name'), { timeout: 30000 }).toBe('Olive');
    await expect.poll(() => a.locator(`[data-remote-cursor="${memberId}"]`).getAttribute('data-name'), { timeout: 30000 }).toBe('Milo');

    await Promise.all([openOn(a, subPath, 'Sub-page-before-encrypting.'), openOn(b, subPath, 'Sub-page-before-encrypting.')]);
    await typeOnBoth(a, b, 'Sub-typed-by-owner.', 'Sub-typed-by-member.');

    // The picture's bytes are only in its plain upload from before; everything else holds them sealed.
    const plainBytes = server.state.blobs.get(`${workspaceId}/${plainHash}`)!.bytes as Uint8Array;
    const middle = Math.floor(plainBytes.length / 2);
    const pictureText = Buffer.from(plainBytes.subarray(middle, middle + 48)).toString('latin1');
    const words = ['Words-before-encrypting.', 'Sub-page-before-encrypting.', 'Page-typed-by-owner', 'Page-typed-by-member', 'Sub-typed-by-owner', 'Sub-typed-by-member'];
    expect(server.sealed.scan([...words, pictureText], { since: mark })).toEqual([{ where: `blob ${workspaceId}/${plainHash}`, text: pictureText }]);
    const uploadsSince = server.requests.slice(mark.requests).filter((r) => r.method === 'PUT' && r.path.includes('/blobs/'));
    expect(uploadsSince.every((r) => r.headers['x-norvane-sealed'] === '1')).toBe(true);

    // The member locks: the open sub-page shows its lock, and unlocking brings its content back.
    await inHarness(devices[1], (page) => sealed(page, 'lock'));
    const lockedView = b.locator('[data-locked-view="locked"]');
    await lockedView.waitFor({ timeout: 30000 });
    await lockedView.locator('input').fill('member passphrase words');
    await lockedView.locator('button[type="submit"]').click();
    await expect.poll(() => editorText(b), { timeout: 30000 }).toContain('Sub-typed-by-member.');

    // The owner decrypts the page with its sub-page; the member reads both plain, the picture as its plain file.
    await openOn(a, pagePath, 'Page-typed-by-member.');
    await a.getByRole('button', { name: 'Page actions' }).click();
    await a.getByRole('menuitem', { name: 'Decrypt page…' }).click();
    const subPageBox = dialog.getByRole('checkbox', { name: 'Also decrypt its 1 encrypted sub-page' });
    expect(await subPageBox.isChecked()).toBe(false);
    await subPageBox.check();
    await dialog.getByRole('button', { name: 'Decrypt', exact: true }).click();
    await a.getByText('Decrypted', { exact: true }).first().waitFor({ timeout: 60000 });
    const serverText = (name: string) => () => (server.sync.doc(name) as { getXmlFragment(name: string): { toString(): string } }).getXmlFragment('content').toString();
    await expect.poll(serverText(`ws:${workspaceId}:page:${pageId}`), { timeout: 30000 }).toContain('Page-typed-by-member.');
    await expect.poll(serverText(subName), { timeout: 30000 }).toContain('Sub-typed-by-member.');
    await expect.poll(() => imageSource(a), { timeout: 30000 }).toBe('blob:' + plainHash);
    await openOn(b, pagePath, 'Page-typed-by-owner.');
    await expect.poll(() => imageSource(b), { timeout: 30000 }).toBe('blob:' + plainHash);
    await expect.poll(() => imageShown(b), { timeout: 30000 }).toBe(true);
    await typeAt(b, 'Control+End', ' Plain-again-by-member.');
    await expect.poll(() => editorText(a), { timeout: 30000 }).toContain('Plain-again-by-member.');
    await expect.poll(serverText(`ws:${workspaceId}:page:${pageId}`), { timeout: 30000 }).toContain('Plain-again-by-member.');
  }, 300_000);
});
