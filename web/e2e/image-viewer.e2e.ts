import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { firstStart, newPage, pageEditor } from './support/app';
import { openBrowser, type Session } from './support/browser';

let session: Session;
beforeEach(async () => {
  session = await openBrowser();
});
afterEach(() => session.close());

/** Pastes PNG pictures of the given sizes, drawn by the page itself, into the open page. */
async function pastePictures(page: Page, sizes: [number, number][]) {
  await pageEditor(page).click();
  await pageEditor(page).evaluate(async (editor, sizes) => {
    const transfer = new DataTransfer();
    for (const [n, [width, height]] of sizes.entries()) {
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      const context = canvas.getContext('2d')!;
      context.fillStyle = n === 0 ? '#3b82f6' : '#f97316';
      context.fillRect(0, 0, width, height);
      const png = await new Promise<Blob>((done) => canvas.toBlob((blob) => done(blob!), 'image/png'));
      transfer.items.add(new File([png], `picture-${n}.png`, { type: 'image/png' }));
    }
    editor.dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true }));
  }, sizes);
}

describe('the image viewer in Chromium', () => {
  it('opens a page’s pictures, zooms with the keys and the wheel, walks them, closes, and deletes one from the page', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    await newPage(page, 'New page', 'Pictures');
    await pastePictures(page, [[1600, 1200], [200, 100]]);
    const images = pageEditor(page).locator('img.media-image');
    await expect.poll(() => images.count(), { timeout: 30000 }).toBe(2);

    await images.nth(1).click();
    const viewer = page.locator('[data-image-viewer]');
    await viewer.waitFor();
    const scale = viewer.locator('[data-scale]');
    // A small picture fits at its natural size.
    await expect.poll(() => scale.textContent()).toBe('100%');
    await expect(viewer.locator('[data-counter]').textContent()).resolves.toMatch(/2\s*\/\s*2/);
    await page.keyboard.press('+');
    await expect.poll(() => scale.textContent()).toBe('150%');
    await page.mouse.move(400, 300);
    await page.mouse.wheel(0, 100);
    await expect.poll(() => scale.textContent()).toBe(Math.round(150 * Math.exp(-0.2)) + '%');
    await page.keyboard.press('ArrowRight');
    await expect(viewer.locator('[data-counter]').textContent()).resolves.toMatch(/1\s*\/\s*2/);
    // The large one shrinks to fit the window, with a margin of 48 pixels on each side.
    const shown = viewer.locator('img');
    await expect.poll(() => shown.evaluate((image: HTMLImageElement) => image.naturalWidth)).toBeGreaterThan(0);
    const fit = await shown.evaluate((image: HTMLImageElement) => Math.round(Math.min((innerWidth - 96) / image.naturalWidth, (innerHeight - 96) / image.naturalHeight, 1) * 100) + '%');
    await expect.poll(() => scale.textContent()).toBe(fit);
    await page.keyboard.press('Escape');
    await viewer.waitFor({ state: 'detached' });

    await images.first().click();
    await viewer.waitFor();
    await page.keyboard.press('Delete');
    const question = page.getByRole('dialog', { name: 'Delete this image?' });
    await question.getByText('It will be removed from this page.').waitFor();
    await question.getByRole('button', { name: 'Delete', exact: true }).click();
    await expect.poll(() => pageEditor(page).locator('[data-content-type="image"]').count()).toBe(1);
    await expect(viewer.locator('[data-counter]').count()).resolves.toBe(0);
    // A click beside the picture closes the viewer.
    await page.mouse.click(20, 400);
    await viewer.waitFor({ state: 'detached' });
  });
});
