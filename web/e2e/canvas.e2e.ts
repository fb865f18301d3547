import { afterEach, describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { firstStart, newPage } from './support/app';
import { openBrowser, type Session } from './support/browser';

// A page opened as a canvas in the real application: elements added with the tools, moved, joined by a connector,
// labelled, zoomed, and all of it (the camera too) found again after a reload.

let session: Session | null = null;
afterEach(async () => {
  await session?.close();
  session = null;
});

const board = (page: Page) => page.getByRole('application', { name: 'Canvas' });
const shapes = (page: Page) => page.locator('[data-element-type="shape"]');
const connectors = (page: Page) => page.locator('[data-element-type="connector"]');
const zoomLevel = (page: Page) => page.getByRole('group', { name: 'Zoom' }).getByRole('button', { name: 'Zoom level' });

async function boxOf(page: Page, index: number) {
  const box = await shapes(page).nth(index).boundingBox();
  if (!box) throw new Error('The shape is not on screen.');
  return box;
}

async function dragBy(page: Page, from: { x: number; y: number }, dx: number, dy: number) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x + dx / 2, from.y + dy / 2, { steps: 4 });
  await page.mouse.move(from.x + dx, from.y + dy, { steps: 4 });
  await page.mouse.up();
}

const centre = (box: { x: number; y: number; width: number; height: number }) => ({ x: box.x + box.width / 2, y: box.y + box.height / 2 });

describe('the canvas in Chromium', () => {
  it('adds, moves, connects, labels and zooms, and keeps it all over a reload', async () => {
    session = await openBrowser();
    const page = await session.context.newPage();
    await firstStart(page);
    await newPage(page, 'New canvas', 'Plans');
    await board(page).waitFor();
    const area = (await board(page).boundingBox())!;
    const mid = centre(area);

    // Two rectangles left of the page note, each a click with the shape tool.
    const tools = page.getByRole('toolbar', { name: 'Canvas tools' });
    await tools.getByRole('button', { name: 'Shape: Rectangle' }).click();
    await page.mouse.click(mid.x - 300, mid.y - 150);
    await expect.poll(() => shapes(page).count()).toBe(1);
    await page.keyboard.press('s');
    await page.mouse.click(mid.x - 300, mid.y + 150);
    await expect.poll(() => shapes(page).count()).toBe(2);
    await expect.poll(() => page.locator('[data-element-type="note"]').count()).toBe(1);

    // Moving the first by (100, 40) at zoom 1.
    const before = await boxOf(page, 0);
    await dragBy(page, centre(before), 100, 40);
    await expect.poll(async () => Math.round((await boxOf(page, 0)).x - before.x)).toBe(100);
    expect(Math.round((await boxOf(page, 0)).y - before.y)).toBe(40);

    // A connector from the first to the second.
    await page.keyboard.press('c');
    await expect.poll(() => tools.getByRole('button', { name: 'Connector' }).getAttribute('aria-pressed')).toBe('true');
    const from = centre(await boxOf(page, 0));
    const to = centre(await boxOf(page, 1));
    await dragBy(page, from, to.x - from.x, to.y - from.y);
    await expect.poll(() => connectors(page).count()).toBe(1);

    // A label typed straight into the second shape.
    await page.mouse.dblclick(to.x, to.y);
    const label = page.getByRole('textbox', { name: 'Label' });
    await label.fill('Start');
    await page.keyboard.press('Escape');
    await expect.poll(() => shapes(page).nth(1).getAttribute('aria-label')).toBe('Rectangle: Start');
    await expect.poll(() => connectors(page).getAttribute('aria-label')).toBe('Connector');

    // 100 % from the zoom menu (the first elements may have refitted the view), then one step in.
    await zoomLevel(page).click();
    await page.getByRole('menuitem', { name: '100%' }).click();
    await expect.poll(() => zoomLevel(page).textContent()).toBe('100%');
    await page.getByRole('group', { name: 'Zoom' }).getByRole('button', { name: 'Zoom in' }).click();
    await expect.poll(() => zoomLevel(page).textContent()).toBe('150%');
    const zoomed = await boxOf(page, 0);
    await expect
      .poll(() => page.evaluate(() => Object.keys(localStorage).filter((key) => key.startsWith('qb:canvas-camera:')).map((key) => JSON.parse(localStorage.getItem(key)!).zoom)))
      .toEqual([1.5]);

    await page.reload();
    await board(page).waitFor();
    await expect.poll(() => shapes(page).count()).toBe(2);
    expect(await connectors(page).count()).toBe(1);
    await expect.poll(() => zoomLevel(page).textContent()).toBe('150%');
    const kept = await boxOf(page, 0);
    expect(Math.round(kept.x)).toBe(Math.round(zoomed.x));
    expect(Math.round(kept.width)).toBe(240);
    expect(await shapes(page).nth(1).getAttribute('aria-label')).toBe('Rectangle: Start');

    // An address naming the labelled shape brings it into view selected.
    const id = (await shapes(page).nth(1).getAttribute('data-element-id'))!;
    await page.getByRole('button', { name: 'Zoom out' }).click();
    await page.goto(page.url().split('#')[0].split('?')[0] + '?mode=canvas#canvas:' + id);
    await board(page).waitFor();
    await expect.poll(() => page.locator(`[data-element-id="${id}"]`).getAttribute('data-selected')).toBe('');
    await expect.poll(() => zoomLevel(page).textContent()).toBe('150%');

    // The same page in page mode, and back.
    const modes = page.getByRole('group', { name: 'View mode' });
    await modes.getByRole('button', { name: 'Page' }).click();
    await page.locator('[data-screen="page"] .page-editor').waitFor();
    expect(await board(page).count()).toBe(0);
    await modes.getByRole('button', { name: 'Canvas' }).click();
    await board(page).waitFor();
    await expect.poll(() => shapes(page).count()).toBe(2);
  });

  it('inserts a Mermaid flowchart from the dialog as shapes and connectors that stay over a reload', async () => {
    session = await openBrowser();
    const page = await session.context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await firstStart(page);
    await newPage(page, 'New canvas', 'Flow');
    await board(page).waitFor();

    await page.getByRole('toolbar', { name: 'Canvas tools' }).getByRole('button', { name: 'Insert Mermaid diagram' }).click();
    const dialog = page.getByRole('dialog', { name: 'Insert Mermaid diagram' });
    const code = dialog.getByRole('textbox', { name: 'Mermaid code' });
    await code.fill('flowchart LR\n  A[Draft] --> B[Review]\n  B --> C[Publish]');
    // The editor's renderer draws the preview, checked, under the code. Its first drawing loads the renderer, which
    // takes more than a second on a busy machine.
    await expect.poll(() => dialog.getByRole('figure', { name: 'Preview' }).getAttribute('data-state'), { timeout: 15_000 }).toBe('ready');
    await expect.poll(() => dialog.getByRole('figure', { name: 'Preview' }).locator('svg').count()).toBe(1);
    await code.press('Control+Enter');
    await dialog.waitFor({ state: 'detached' });

    await expect.poll(() => shapes(page).count()).toBe(3);
    expect(await connectors(page).count()).toBe(2);
    const labels = async () => (await shapes(page).evaluateAll((nodes) => nodes.map((n) => n.getAttribute('aria-label')))).sort();
    expect(await labels()).toEqual(['Rectangle: Draft', 'Rectangle: Publish', 'Rectangle: Review']);
    expect(await page.locator('[data-selected]').count()).toBe(5);
    expect(await page.evaluate(() => localStorage.getItem('qb.canvas.mermaid-text'))).toContain('A[Draft]');

    await page.reload();
    await board(page).waitFor();
    await expect.poll(() => shapes(page).count()).toBe(3);
    expect(await connectors(page).count()).toBe(2);
    expect(await labels()).toEqual(['Rectangle: Draft', 'Rectangle: Publish', 'Rectangle: Review']);
    expect(errors).toEqual([]);
  });

  it('plays a dropped sound in place from its stored file and stops it with Escape', async () => {
    session = await openBrowser();
    const page = await session.context.newPage();
    await firstStart(page);
    await newPage(page, 'New canvas', 'Sounds');
    await board(page).waitFor();

    // Two seconds of a 440 Hz tone as 8-bit mono WAV, made in the page and dropped on the board.
    await board(page).evaluate((node) => {
      const rate = 8000;
      const samples = rate * 2;
      const bytes = new Uint8Array(44 + samples);
      const view = new DataView(bytes.buffer);
      const text = (at: number, value: string) => [...value].forEach((c, i) => view.setUint8(at + i, c.charCodeAt(0)));
      text(0, 'RIFF');
      view.setUint32(4, 36 + samples, true);
      text(8, 'WAVEfmt ');
      view.setUint32(16, 16, true);
      view.setUint16(20, 1, true);
      view.setUint16(22, 1, true);
      view.setUint32(24, rate, true);
      view.setUint32(28, rate, true);
      view.setUint16(32, 1, true);
      view.setUint16(34, 8, true);
      text(36, 'data');
      view.setUint32(40, samples, true);
      for (let i = 0; i < samples; i++) bytes[44 + i] = 128 + Math.round(100 * Math.sin((2 * Math.PI * 440 * i) / rate));
      const transfer = new DataTransfer();
      transfer.items.add(new File([bytes], 'tone.wav', { type: 'audio/wav' }));
      const rect = node.getBoundingClientRect();
      const at = { clientX: rect.left + rect.width / 2 - 300, clientY: rect.top + rect.height / 2 + 150 };
      node.dispatchEvent(new DragEvent('dragover', { dataTransfer: transfer, bubbles: true, cancelable: true, ...at }));
      node.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true, ...at }));
    });
    const clip = page.locator('[data-element-type="audio"]');
    await expect.poll(() => clip.getAttribute('aria-label')).toBe('Audio: tone.wav');
    await expect.poll(() => clip.getAttribute('data-selected')).toBe('');
    // The browser read its length before it was placed.
    expect(await clip.locator('[data-clip-length]').textContent()).toBe('0:02');

    await board(page).focus();
    await page.keyboard.press('Enter');
    const player = clip.locator('audio');
    await player.waitFor();
    expect(await player.getAttribute('src')).toMatch(/^blob:/);
    // The page's policy lets the player read the stored file: it learns the clip's length.
    await expect.poll(() => player.evaluate((audio: HTMLAudioElement) => Math.round(audio.duration * 100))).toBe(200);
    expect(await page.getByText('The file could not be opened.').count()).toBe(0);

    await page.keyboard.press('Escape');
    await expect.poll(() => clip.locator('audio').count()).toBe(0);
    expect(await clip.getAttribute('data-selected')).toBe('');
  });

  it('shows a frame of the canvas in page mode through the slash menu', async () => {
    session = await openBrowser();
    const page = await session.context.newPage();
    await firstStart(page);
    await newPage(page, 'New canvas', 'Frames');
    await board(page).waitFor();
    const area = (await board(page).boundingBox())!;
    const mid = centre(area);

    // A frame dragged out with the frame tool, left of the page note.
    await page.getByRole('toolbar', { name: 'Canvas tools' }).getByRole('button', { name: 'Frame', exact: true }).click();
    await dragBy(page, { x: mid.x - 420, y: mid.y - 120 }, 200, 140);
    await expect.poll(() => page.locator('[data-element-type="frame"]').count()).toBe(1);

    // In page mode the slash menu offers it, and choosing it draws the frame in the page.
    await page.getByRole('group', { name: 'View mode' }).getByRole('button', { name: 'Page' }).click();
    const editor = page.locator('[data-screen="page"] .page-editor');
    await editor.click();
    await page.keyboard.press('Control+End');
    await page.keyboard.press('Enter');
    await page.keyboard.type('/frame');
    const item = page.getByRole('option', { name: /^Frame: / });
    await item.first().waitFor();
    await page.keyboard.press('Enter');
    await page.locator('[data-content-type="canvasFrame"]').waitFor();
    await page.getByLabel(/^Canvas frame: /).first().waitFor();
  });

  it('takes a dropped picture onto the board and saves the selection as a PNG', async () => {
    session = await openBrowser();
    const page = await session.context.newPage();
    await firstStart(page);
    await newPage(page, 'New canvas', 'Pictures');
    await board(page).waitFor();

    // A 40 × 20 picture made in the page, dropped left of the view's centre.
    await board(page).evaluate(async (node) => {
      const canvas = document.createElement('canvas');
      canvas.width = 40;
      canvas.height = 20;
      const context = canvas.getContext('2d')!;
      context.fillStyle = '#d44c47';
      context.fillRect(0, 0, 40, 20);
      const blob = await new Promise<Blob>((resolve) => canvas.toBlob((b) => resolve(b!), 'image/png'));
      const transfer = new DataTransfer();
      transfer.items.add(new File([blob], 'red box.png', { type: 'image/png' }));
      const rect = node.getBoundingClientRect();
      const at = { clientX: rect.left + rect.width / 2 - 200, clientY: rect.top + rect.height / 2 - 100 };
      node.dispatchEvent(new DragEvent('dragover', { dataTransfer: transfer, bubbles: true, cancelable: true, ...at }));
      node.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true, ...at }));
    });
    const image = page.locator('[data-element-type="image"]');
    await expect.poll(() => image.getAttribute('aria-label')).toBe('Image: red box');
    await expect.poll(() => image.getAttribute('data-selected')).toBe('');
    await expect.poll(async () => (await image.boundingBox())?.width).toBeGreaterThan(0);

    // Its context menu saves the selection as a picture.
    const box = (await image.boundingBox())!;
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2, { button: 'right' });
    const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('menuitem', { name: 'Download as image' }).click()]);
    expect(download.suggestedFilename()).toBe('Selection.png');
    const bytes = readFileSync((await download.path())!);
    expect([...bytes.subarray(0, 8)]).toEqual([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    // (40 + 2 × 16) × (20 + 2 × 16) units at twice the pixel ratio of 1.
    expect([bytes.readUInt32BE(16), bytes.readUInt32BE(20)]).toEqual([144, 104]);
    await expect.poll(() => page.getByText('Image saved').count()).toBeGreaterThan(0);
  });
});
