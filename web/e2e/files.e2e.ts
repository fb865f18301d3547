import { afterEach, beforeEach, describe, expect, inject, it } from 'vitest';
import { harnessModule, openBrowser, openHarness, type Session } from './support/browser';

// The harness module web/e2e/harness/modules/files.ts runs picture preparation with the real worker.
const h = harnessModule('files');

let session: Session;
beforeEach(async () => (session = await openBrowser()));
afterEach(() => session.close());

describe('picture preparation in Chromium', () => {
  it('scales a 4000 × 3000 PNG to 2400 × 1800 WebP', async () => {
    const page = await openHarness(session.context, inject('harnessUrl'));
    expect(await h(page, 'prepareCase', 'big-png')).toEqual({ unchanged: false, type: 'image/webp', width: 2400, height: 1800, workers: 1 });
  });

  it('keeps a 100 × 100 PNG that re-encoding would make larger', async () => {
    const page = await openHarness(session.context, inject('harnessUrl'));
    expect(await h(page, 'prepareSmallChecks')).toMatchObject({ unchanged: true, type: 'image/png', width: 100, height: 100, workers: 1 });
  });

  it('keeps a 10 MB GIF unchanged without a worker', async () => {
    const page = await openHarness(session.context, inject('harnessUrl'));
    expect(await h(page, 'prepareCase', 'gif')).toMatchObject({ unchanged: true, type: 'image/gif', workers: 0 });
  });

  it.each([
    ['an SVG', 'svg', 'Unsupported file type. Use a JPEG, PNG, WebP, GIF or AVIF image.', 0],
    ['bytes that only start like a PNG', 'junk', 'This image could not be read. Try another file.', 1],
  ])('refuses %s', async (_name, kind, error, workers) => {
    const page = await openHarness(session.context, inject('harnessUrl'));
    expect(await h(page, 'prepareCase', kind)).toMatchObject({ error, workers });
  });
});

const editor = harnessModule('editor');

describe('files put into a page of a local workspace', () => {
  async function openEditor() {
    const page = await openHarness(session.context, inject('harnessUrl'));
    await editor(page, 'mountEditor', 'w1', 'files-' + Math.random().toString(36).slice(2));
    await page.click('.page-editor');
    return page;
  }
  const blocksBecome = async (page: import('playwright-core').Page, count: number) => {
    for (let i = 0; i < 200; i++) {
      const blocks = await editor<string[]>(page, 'fileBlocks');
      if (blocks.length >= count) return blocks;
      await page.waitForTimeout(25);
    }
    return editor<string[]>(page, 'fileBlocks');
  };

  it.each([['pasted', 'paste'], ['dropped', 'drop']])('stores a %s picture as an image block named by its blob, sending nothing', async (_name, how) => {
    const page = await openEditor();
    const sent: string[] = [];
    page.on('request', (request) => {
      if (!request.url().startsWith(inject('harnessUrl'))) sent.push(request.url());
    });
    await editor(page, 'putFiles', how, [{ name: 'green.png', type: 'image/png', png: [64, 48] }]);
    const [block] = await blocksBecome(page, 1);
    expect(block).toMatch(/^image blob:[0-9a-f]{64}$/);
    expect(await editor(page, 'storedType', block.split(' ')[1])).toMatch(/^image\/(png|webp)$/);
    expect(sent.filter((url) => !url.startsWith('blob:') && !url.startsWith('data:'))).toEqual([]);
  });

  it('attaches a dropped PDF as "application/pdf" and refuses HTML named x.png', async () => {
    const page = await openEditor();
    await editor(page, 'putFiles', 'drop', [
      { name: 'report.pdf', type: 'application/pdf', text: '%PDF-1.7\n%\u00e2\u00e3\n' },
      { name: 'x.png', type: 'image/png', text: '<!doctype html><script>alert(1)</script>' },
    ]);
    const blocks = await blocksBecome(page, 1);
    await page.waitForTimeout(200);
    expect(await editor<string[]>(page, 'fileBlocks')).toEqual([expect.stringMatching(/^attachment blob:[0-9a-f]{64} application\/pdf$/)]);
    expect(await editor(page, 'storedType', blocks[0].split(' ')[1])).toBe('application/pdf');
    expect(await editor(page, 'noticeLog')).toContain('Unsupported file type. Use a JPEG, PNG, WebP, GIF or AVIF image.');
  });
});
