import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { deflateSync } from 'node:zlib';
import type { Page } from 'playwright-core';
import { openBrowser, type Session } from './support/browser';
import { firstStart, pageEditor, row } from './support/app';

// The page header and media blocks in the browser build: icons, covers, pictures pasted and chosen, a played WAV,
// a saved PDF and a bookmark, all there again after a reload.

let session: Session;
beforeEach(async () => {
  session = await openBrowser({ args: ['--autoplay-policy=no-user-gesture-required'] });
  await session.context.grantPermissions(['clipboard-read', 'clipboard-write']);
});
afterEach(() => session.close());

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (bytes: Buffer) => {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};
function chunk(type: string, data: Buffer): Buffer {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}
/** An opaque RGB PNG of one colour. */
function png(width: number, height: number, rgb: [number, number, number]): Buffer {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  const line = Buffer.alloc(1 + width * 3);
  for (let x = 0; x < width; x++) line.set(rgb, 1 + x * 3);
  const raw = Buffer.concat(Array.from({ length: height }, () => line));
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}
/** A second of a 440 Hz tone, 8 kHz mono 16-bit. */
function wav(): Buffer {
  const rate = 8000;
  const samples = Buffer.alloc(rate * 2);
  for (let i = 0; i < rate; i++) samples.writeInt16LE(Math.round(Math.sin((2 * Math.PI * 440 * i) / rate) * 8000), i * 2);
  const head = Buffer.alloc(44);
  head.write('RIFF', 0, 'latin1');
  head.writeUInt32LE(36 + samples.length, 4);
  head.write('WAVEfmt ', 8, 'latin1');
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20);
  head.writeUInt16LE(1, 22);
  head.writeUInt32LE(rate, 24);
  head.writeUInt32LE(rate * 2, 28);
  head.writeUInt16LE(2, 32);
  head.writeUInt16LE(16, 34);
  head.write('data', 36, 'latin1');
  head.writeUInt32LE(samples.length, 40);
  return Buffer.concat([head, samples]);
}

const header = (page: Page) => page.locator('[data-page-header]');

/** A new empty block from the slash menu at the end of the page. */
async function slashBlock(page: Page, query: string, label: string): Promise<void> {
  await pageEditor(page).focus();
  await page.keyboard.press('Control+End');
  await page.keyboard.press('Enter');
  await page.keyboard.type('/' + query);
  await page.getByRole('option', { name: new RegExp('^' + label) }).first().click();
}

async function chooseFile(page: Page, button: ReturnType<Page['getByRole']>, file: { name: string; mimeType: string; buffer: Buffer }) {
  const chooser = page.waitForEvent('filechooser');
  await button.click();
  await (await chooser).setFiles(file);
}

const readyImages = (page: Page) =>
  page.evaluate(() =>
    [...document.querySelectorAll<HTMLImageElement>('[data-screen="page"] img.media-image')]
      .filter((image) => image.complete && image.naturalWidth > 0 && image.src.startsWith('blob:'))
      .map((image) => `${image.naturalWidth}x${image.naturalHeight}`),
  );

describe('page header and media in the browser build', () => {
  it('keeps an icon, a cover, pasted and chosen pictures, files and a bookmark across a reload', async () => {
    const page = await session.context.newPage();
    await firstStart(page);
    // The starter folders' icon-set icons, drawn in the sidebar.
    await expect.poll(() => row(page, 'Inbox').locator('[data-icon-kind="lucide"] svg').count()).toBe(1);

    // An emoji icon, shown in the header and in the sidebar.
    await header(page).hover();
    await header(page).getByRole('button', { name: 'Add icon' }).click();
    await page.getByRole('textbox', { name: 'Search icons' }).fill('rocket');
    await page.getByRole('button', { name: 'rocket', exact: true }).click();
    await expect.poll(() => header(page).getByRole('button', { name: 'Change icon' }).textContent()).toContain('🚀');
    await expect.poll(() => row(page, 'Welcome to Norvane').textContent()).toContain('🚀');

    // A gallery cover, moved, removed and put back.
    await header(page).getByRole('button', { name: 'Add cover' }).click();
    await page.getByRole('button', { name: 'Dusk' }).click();
    const cover = page.locator('[data-page-cover]');
    await cover.locator('[data-cover-gallery="gradient-dusk"]').waitFor();
    await page.getByRole('button', { name: 'Reposition' }).click();
    const box = (await cover.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + 100);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2, box.y + 160, { steps: 4 });
    await page.mouse.up();
    await page.getByRole('button', { name: 'Save position' }).click();
    await expect.poll(() => cover.getAttribute('data-position-y')).toBe('20');
    await page.getByRole('button', { name: 'Remove cover' }).click();
    await page.getByText('Cover removed').waitFor();
    await expect.poll(() => cover.count()).toBe(0);
    await page.getByRole('button', { name: 'Undo' }).click();
    await expect.poll(() => cover.getAttribute('data-position-y')).toBe('20');

    // An uploaded cover in its place.
    await page.getByRole('button', { name: 'Change cover' }).click();
    await page.getByRole('tab', { name: 'Upload' }).click();
    await page.locator('[data-cover-picker] input[aria-label="Choose an image"]').setInputFiles({ name: 'sky.png', mimeType: 'image/png', buffer: png(64, 32, [40, 120, 220]) });
    await page.locator('[data-page-cover="blob"] img').waitFor();

    // A picture by a real paste, and one chosen in the file picker.
    await page.evaluate(async (bytes) => {
      const blob = new Blob([new Uint8Array(bytes)], { type: 'image/png' });
      await navigator.clipboard.write([new ClipboardItem({ 'image/png': blob })]);
    }, [...png(300, 200, [200, 60, 60])]);
    await pageEditor(page).focus();
    await page.keyboard.press('Control+End');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Control+V');
    await expect.poll(() => readyImages(page), { timeout: 20000 }).toEqual(['300x200']);
    await slashBlock(page, 'image', 'Image');
    await chooseFile(page, pageEditor(page).getByRole('button', { name: 'Choose an image' }), { name: 'leaf.png', mimeType: 'image/png', buffer: png(120, 80, [60, 180, 90]) });
    await expect.poll(() => readyImages(page), { timeout: 20000 }).toEqual(['300x200', '120x80']);

    // A WAV plays in place; a PDF is saved under its name.
    await slashBlock(page, 'file', 'File');
    await chooseFile(page, pageEditor(page).getByRole('button', { name: 'Choose a file' }), { name: 'tone.wav', mimeType: 'audio/wav', buffer: wav() });
    await pageEditor(page).getByRole('button', { name: 'tone.wav' }).click();
    await expect.poll(() => page.evaluate(() => (document.querySelector('.media-player audio') as HTMLAudioElement | null)?.currentTime ?? 0), { timeout: 20000 }).toBeGreaterThan(0);
    await page.getByRole('button', { name: 'Close player' }).click();
    await expect.poll(() => page.locator('.media-player').count()).toBe(0);
    await slashBlock(page, 'file', 'File');
    await chooseFile(page, pageEditor(page).getByRole('button', { name: 'Choose a file' }), { name: 'report.pdf', mimeType: 'application/pdf', buffer: Buffer.from('%PDF-1.7\n%\u00e2\u00e3\n1 0 obj\n<<>>\nendobj\n') });
    const download = page.waitForEvent('download');
    await pageEditor(page).getByRole('button', { name: 'report.pdf' }).click();
    expect((await download).suggestedFilename()).toBe('report.pdf');

    // A bookmark shows its host.
    await slashBlock(page, 'bookmark', 'Bookmark');
    await pageEditor(page).getByRole('textbox', { name: 'Bookmark link' }).fill('https://www.example.com/article');
    await page.keyboard.press('Enter');
    await expect.poll(() => pageEditor(page).locator('.media-bookmark-title').textContent()).toBe('example.com');

    // Everything is there after a reload.
    await page.waitForTimeout(800);
    await page.reload();
    await header(page).waitFor({ timeout: 30000 });
    await expect.poll(() => header(page).getByRole('button', { name: 'Change icon' }).textContent()).toContain('🚀');
    await page.locator('[data-page-cover="blob"] img').waitFor();
    await expect.poll(() => readyImages(page), { timeout: 20000 }).toEqual(['300x200', '120x80']);
    await expect.poll(() => pageEditor(page).locator('.media-file-name').allTextContents()).toEqual(['tone.wav', 'report.pdf']);
    await expect.poll(() => pageEditor(page).locator('.media-bookmark-title').textContent()).toBe('example.com');
    await expect.poll(() => row(page, 'Welcome to Norvane').textContent()).toContain('🚀');
  });

  it('uploads a header icon at 256 pixels, and changes a callout\'s icon from its picker', async () => {
    const page = await session.context.newPage();
    await firstStart(page);

    // An uploaded icon, prepared with its longest side at 256, in the header and in the sidebar.
    await header(page).hover();
    await header(page).getByRole('button', { name: 'Add icon' }).click();
    await page.getByRole('tab', { name: 'Upload' }).click();
    await page.locator('[data-icon-picker] input[aria-label="Upload an icon"]').setInputFiles({ name: 'badge.png', mimeType: 'image/png', buffer: png(600, 300, [250, 180, 30]) });
    const headerIcon = header(page).getByRole('button', { name: 'Change icon' }).locator('[data-icon-kind="blob"] img');
    const drawnSize = (image: HTMLImageElement) => (image.complete && image.naturalWidth > 0 ? `${image.naturalWidth}x${image.naturalHeight}` : '');
    await expect.poll(() => headerIcon.evaluate(drawnSize), { timeout: 20000 }).toBe('256x128');
    await row(page, 'Welcome to Norvane').locator('[data-icon-kind="blob"] img').waitFor();

    // A callout's icon: an emoji, then an icon of the set; Escape closes the picker with nothing changed.
    await slashBlock(page, 'callout', 'Callout');
    await page.keyboard.type('Heads up');
    const calloutIcon = pageEditor(page).getByRole('button', { name: 'Change callout icon' });
    const picker = page.getByRole('dialog', { name: 'Choose an icon' });
    await calloutIcon.click();
    await picker.getByRole('textbox', { name: 'Search icons' }).fill('fire');
    await picker.getByRole('button', { name: 'fire', exact: true }).click();
    await expect.poll(() => picker.count()).toBe(0);
    await expect.poll(() => calloutIcon.locator('[data-icon-kind="emoji"]').textContent()).toBe('🔥');
    await calloutIcon.click();
    await picker.getByRole('tab', { name: 'Icons' }).click();
    await picker.getByRole('textbox', { name: 'Search icons' }).fill('flame');
    await picker.getByRole('button', { name: 'flame', exact: true }).click();
    await expect.poll(() => calloutIcon.locator('[data-icon-kind="lucide"] svg').count()).toBe(1);
    await calloutIcon.click();
    await picker.waitFor();
    await page.keyboard.press('Escape');
    await expect.poll(() => picker.count()).toBe(0);
    await expect.poll(() => calloutIcon.locator('[data-icon-kind="lucide"] svg').count()).toBe(1);
    expect(await pageEditor(page).locator('[data-content-type="callout"]').textContent()).toContain('Heads up');
  });
});
